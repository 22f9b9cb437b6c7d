// The player: its globals, its two windows and every handler, run on the window thread.
#pragma once

#include <array>
#include <atomic>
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

Text FormatLength(int seconds);
Text LyricPathFor(const Text& song_path);
int LengthTextSeconds(const Text& length_text);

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
    Timer& DropHintTimer;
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
    // The smallest size at which the layout puts no control over another.
    int MainWindowMinimumWidth();
    int MainWindowMinimumHeight();

    // Configuration and appearance.
    Text ConfigFilePath() const;
    void LoadConfiguration();
    void ApplyBackground(const Text& path);
    void ApplyTransparency(int v);

    // The playlist and its loader.
    int AddPlaylistRow(const Text& path);
    void LoaderThreadEntry(const std::atomic<bool>& stop);
    void LoadMusicFolder(const std::atomic<bool>& stop);

    // Lyrics.
    void ParseLyricFile();
    void OnLyricTimer();

    // Starting, removing and stopping songs. False when the file could not be opened.
    bool StartCurrentSong();
    void OnPlaylistRowActivated(int row, int column);
    void OnPlaylistCellClicked(int row, int column);
    void OnStopButtonClick(int x, int y);

    // The playback poll and the end of a song.
    void OnPlaybackPollTimer();

    // Pause, resume, seek and volume.
    void OnPlayPauseButtonClick(int x, int y);
    void OnProgressSliderPressed(int x, int y);
    void OnProgressSliderReleased(int x, int y);
    void OnProgressSliderChanged();
    void OnVolumeSliderChanged();

    // The elapsed time.
    void OnElapsedTimer();

    // Dropped files and the drop hint.
    void OnFilesDropped(const Text& dropped);
    void OnDropHintTimer();

    // The settings window.
    void OnSettingsButtonClick();
    void OnSettingsWindowCreated();
    void OnChangeBackgroundClick();
    void OnClearBackgroundClick();
    void OnLoopPlayToggled();
    void OnRandomPlayToggled();
    void OnTransparencySliderChanged();
    Window* settings_window() { return settings_window_.get(); }

    PlayerGlobals g;
    MainWindowUi& ui() { return *ui_; }
    Window* main_window() { return main_window_.get(); }

private:
    void load_start_window();
    void bind_main_window_events();
    Text settings_folder() const;
    // What a row shows of one file, measured off the window thread.
    struct FileFacts {
        Text title, artist, album;
        int seconds = 0;
    };
    static FileFacts measure_file(const Text& path);
    int append_row(const Text& path, const FileFacts& facts);
    void PlayAndRebase(int play_from_ms);
    void end_of_song();
    void start_next_in_loop_play(int row);
    bool open_and_play(int from_ms);
    void show_stopped();
    bool is_playing() const;
    void select_row_texts(int row);
    void set_volume_from_slider();
    void close_settings_window();

    Platform& platform_;
    std::unique_ptr<Window> main_window_;
    std::unique_ptr<MainWindowUi> ui_;
    std::unique_ptr<WorkerThread> loader_;
    int hint_ticks_ = 0;
    // The settings window of the last opening; kept until the next opening replaces it.
    std::unique_ptr<Window> settings_window_;
    bool settings_open_ = false;
    std::function<void()> exit_cleanup_;
    // Set once the main window is being destroyed: work the loader posted
    // before it was stopped is dropped.
    bool closing_ = false;
    // Loop play passes over songs that cannot be opened, one per poll tick, and at
    // most once round the list.
    bool skip_unopenable_ = false;
    int unopenable_in_a_row_ = 0;
};

}  // namespace mf
