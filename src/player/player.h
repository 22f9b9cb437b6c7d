// The player: its globals, its two windows and every handler, run on the window thread.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "runtime/controls.h"
#include "runtime/list_control.h"
#include "runtime/platform.h"
#include "runtime/services.h"
#include "runtime/window.h"
#include "text/text.h"

namespace mf {

struct LyricLine {
    int timeSeconds = 0;
    Text lyricText;
};

// The player's state that outlives one handler.
struct PlayerGlobals {
    Text g_backgroundImagePath;
    int g_loopPlay = 0;
    int g_randomPlay = 0;
    int g_transparency = 0;
    int g_playPositionMs = 0;
    int g_lyricIndex = 0;
    int g_lyricClockSeconds = 0;
    Bytes g_defaultBackground;
    std::unique_ptr<ImageGroup> g_imageGroup;
    // Image handles 1..5: NoteIconRed, NoteIconBlue, NoteIconGreen, PlayCellIcon, RemoveCellIcon.
    std::array<int, 6> g_iconHandles{};
    // Non-zero while the playlist loader runs.
    int g_loaderThread = 0;
    Text g_currentSongPath;
    int g_currentRow = 0;
    int g_startTick = 0;
    Text g_currentLengthText;
    int g_elapsedSeconds = 0;
    std::vector<LyricLine> g_lyrics;
};

// The main window's controls, by the names the player uses.
struct MainWindowUi {
    explicit MainWindowUi(Window& w);
    Window& MainWindow;
    Timer& PollTimer;
    Label& DropHintLabel;
    DropTarget& WindowDropTarget;
    Timer& LyricTimer;
    Timer& ElapsedTimer;
    Label& LoadingLabel;
    Button& SettingsButton;
    MediaPlay& MediaPlayer;
    ListControl& PlaylistView;
    GroupBox& NowPlayingGroup;
    Label& LyricNextLabel;
    Label& LyricCurrentLabel;
    Label& NowPlayingLabel;
    Label& TimeLabel;
    Label& ProgressCaption;
    Label& VolumeCaption;
    Slider& VolumeSlider;
    Slider& ProgressSlider;
    PictureButton& PlayPauseButton;
    PictureButton& StopButton;
    WindowSkin& MainSkin;
};

class Player {
public:
    explicit Player(Platform& platform);
    ~Player();

    // Program start and exit. ProgramEntry = StartUp, then the message loop.
    int ProgramEntry();
    // Everything before the message loop: the globals, the exit routine, the main window.
    void StartUp();
    void InitGlobals();
    void ReleaseGlobals();
    void OnMainWindowClosing();
    // Runs the exit routine registered by ProgramEntry, once, after the message loop.
    void RunExitCleanup();

    // Main window set-up and layout.
    void OnMainWindowCreated();
    void OnMainWindowResized();

    // Configuration and appearance.
    Text ConfigFilePath() const;
    void LoadConfiguration();
    void ApplyBackground(const Text& path);
    void ApplyTransparency(int v);

    PlayerGlobals g;
    MainWindowUi& ui() { return *ui_; }
    Window* main_window() { return main_window_.get(); }

private:
    void load_start_window();
    void bind_main_window_events();
    Text settings_folder() const;

    Platform& platform_;
    std::unique_ptr<Window> main_window_;
    std::unique_ptr<MainWindowUi> ui_;
    std::unique_ptr<WorkerThread> loader_;
    std::function<void()> exit_cleanup_;
};

}  // namespace mf
