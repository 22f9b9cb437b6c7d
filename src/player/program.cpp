// Program start, the globals, and the end of the program.
#include "embedded_forms.h"
#include "player/fixed_texts.h"
#include "player/player.h"
#include "runtime/fatal.h"
#include "resources/embedded_pictures.h"
#include "runtime/forms.h"

namespace mf {

Player::Player(Platform& platform) : platform_(platform) {}

Player::~Player() = default;

namespace {

// The pictures that the window forms name.
void register_form_pictures() {
    register_picture("PlayButtonIcon", resources::PlayButtonIcon());
    register_picture("PauseButtonIcon", resources::PauseButtonIcon());
    register_picture("StopButtonIcon", resources::StopButtonIcon());
}

}  // namespace

// Blocks in the message loop until it ends, then returns 0 whatever happened; running the exit
// routine is left to RunExitCleanup.
int Player::ProgramEntry() {
    StartUp();
    platform_.run_message_loop();
    return 0;
}

void Player::StartUp() {
    // The order matters: the pictures are registered before load_start_window parses the form that
    // names them, and the globals exist before the window loads and its handlers can run.
    register_form_pictures();
    InitGlobals();
    exit_cleanup_ = [this] { ReleaseGlobals(); };
    load_start_window();
}

void Player::RunExitCleanup() {
    // Moving the routine out of the member before calling it means a second call finds nothing to
    // run; the reset below leaves the member empty rather than moved-from.
    if (auto cleanup = std::move(exit_cleanup_)) cleanup();
    exit_cleanup_ = nullptr;
}

void Player::InitGlobals() {
    // The image group decodes picture bytes through the platform; the lambda holds this, and the
    // group lives in g, inside that same Player.
    g.g_imageGroup = std::make_unique<ImageGroup>([this](const Bytes& b) { return platform_.picture_decodes(b); });
    // Zero marks a handle as not loaded; index 0 is never used, since the handles are numbered
    // 1..5.
    g.g_iconHandles.fill(0);
    g.g_lyrics.clear();
}

void Player::ReleaseGlobals() {
    g.g_backgroundImagePath = {};
    g.g_defaultBackground = {};
    if (g.g_imageGroup) g.g_imageGroup->destroy();
    g.g_imageGroup.reset();
    g.g_iconHandles.fill(0);
    g.g_currentSongPath = {};
    g.g_currentLengthText = {};
    g.g_lyrics.clear();
}

void Player::load_start_window() {
    // A form that does not build ends the program with a fatal error, so ui_ is only made over a
    // real window.
    main_window_ = build_window(parse_form(main_window_form()), platform_);
    if (!main_window_) fatal_runtime_error(fixed_texts().load_window_failed);
    ui_ = std::make_unique<MainWindowUi>(*main_window_);
    // Handlers are bound before load_window, so events raised while loading, creation_complete
    // among them, already reach the player.
    bind_main_window_events();
    load_window(platform_, *main_window_);
}

void Player::bind_main_window_events() {
    Window& w = *main_window_;
    MainWindowUi& u = ui();
    w.creation_complete = [this] { OnMainWindowCreated(); };
    w.resized = [this] { OnMainWindowResized(); };
    w.destroying = [this] { OnMainWindowClosing(); };
    u.PollTimer.tick = [this] { OnPlaybackPollTimer(); };
    u.LyricTimer.tick = [this] { OnLyricTimer(); };
    u.ElapsedTimer.tick = [this] { OnElapsedTimer(); };
    u.DropHintTimer.tick = [this] { OnDropHintTimer(); };
    u.WindowDropTarget.files_dropped = [this](const Text& dropped) { OnFilesDropped(dropped); };
    u.SettingsButton.clicked = [this] { OnSettingsButtonClick(); };
    // A single click goes to the cell commands (the play and remove columns); a double click
    // starts the row.
    u.PlaylistView.row_clicked = [this](int row, int column) { OnPlaylistCellClicked(row, column); };
    u.PlaylistView.row_double_clicked = [this](int row, int column) { OnPlaylistRowActivated(row, column); };
    u.VolumeSlider.position_changed = [this] { OnVolumeSliderChanged(); };
    u.ProgressSlider.position_changed = [this] { OnProgressSliderChanged(); };
    u.ProgressSlider.left_button_down = [this](int x, int y) { OnProgressSliderPressed(x, y); };
    u.ProgressSlider.left_button_up = [this](int x, int y) { OnProgressSliderReleased(x, y); };
    u.PlayPauseButton.left_button_up = [this](int x, int y) { OnPlayPauseButtonClick(x, y); };
    u.StopButton.left_button_up = [this](int x, int y) { OnStopButtonClick(x, y); };
}

void Player::OnMainWindowClosing() {
    // The loader is asked to stop between two files and waited for; what it had already
    // handed to the window thread is dropped, so no row is appended from now on. The
    // settings window closes with the main window.
    closing_ = true;
    // closing_ is set first, so the window-thread add step drops rows the loader posted before
    // stop_and_join returns; the join waits for the loader to stop between two files.
    if (g.g_loaderThread != 0) {
        if (loader_) loader_->stop_and_join();
    }
    close_settings_window();
    // Fades the volume out one step every 10 ms while events keep being handled: a volume of 50
    // takes 50 steps, about half a second; at 0 the loop does not run.
    int v = 0;
    ui().MediaPlayer.get_volume(v, v);
    for (int n = v - 1; n >= 0; --n) {
        ui().MediaPlayer.set_volume(n, n);
        platform_.delay_with_events(10);
    }
}

MainWindowUi::MainWindowUi(Window& w)
    : MainWindow(w),
      PollTimer(w.get<Timer>("PollTimer")),
      DropHintLabel(w.get<Label>("DropHintLabel")),
      DropHintTimer(w.get<Timer>("DropHintTimer")),
      WindowDropTarget(w.get<DropTarget>("WindowDropTarget")),
      LyricTimer(w.get<Timer>("LyricTimer")),
      ElapsedTimer(w.get<Timer>("ElapsedTimer")),
      LoadingLabel(w.get<Label>("LoadingLabel")),
      SettingsButton(w.get<Button>("SettingsButton")),
      MediaPlayer(w.get<MediaPlayControl>("MediaPlayer").media),
      PlaylistView(w.get<ListControl>("PlaylistView")),
      NowPlayingGroup(w.get<GroupBox>("NowPlayingGroup")),
      LyricNextLabel(w.get<Label>("LyricNextLabel")),
      LyricCurrentLabel(w.get<Label>("LyricCurrentLabel")),
      NowPlayingLabel(w.get<Label>("NowPlayingLabel")),
      TimeLabel(w.get<Label>("TimeLabel")),
      ProgressCaption(w.get<Label>("ProgressCaption")),
      VolumeCaption(w.get<Label>("VolumeCaption")),
      VolumeSlider(w.get<Slider>("VolumeSlider")),
      ProgressSlider(w.get<Slider>("ProgressSlider")),
      PlayPauseButton(w.get<PictureButton>("PlayPauseButton")),
      StopButton(w.get<PictureButton>("StopButton")),
      MainSkin(w.get<WindowSkin>("MainSkin")) {}

}  // namespace mf
