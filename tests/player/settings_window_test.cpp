/*
 * Tests the settings window opened by the main window's settings button: the values it shows when
 * opened, how a second click reuses the open window, and how its check boxes, transparency slider
 * and background buttons change the globals, the main window's controls and config.ini. Controls
 * are found by name in the window. config() reads config.ini back into UTF-8, so keys and values
 * can be looked for with find right after each action. Tests that need a later start create a
 * SimPlayer after the fixture's player has written its settings.
 */
#include "player_fixture.h"

namespace mf::test {
namespace {

class SettingsWindowTest : public PlayerTest {
protected:
    void open() { ui().SettingsButton.user_click(); }
    void close() { platform.close_window(*player.settings_window()); }
    Window& window() { return *player.settings_window(); }
    Label& file_label() { return window().get<Label>("BackgroundFileLabel"); }
    CheckBox& check(const char* name) { return window().get<CheckBox>(name); }
    Slider& slider() { return window().get<Slider>("TransparencySlider"); }
    void click_button(const char* name) { window().get<Button>(name).user_click(); }
    // config.ini as UTF-8.
    std::string config() { return utf8_from_text(Text(read_file(config_file()))); }
    // These controls take the transparency as their alpha; DropHintLabel and MainSkin are expected
    // to stay at 255.
    std::vector<Control*> covered() {
        MainWindowUi& u = ui();
        return {&u.NowPlayingGroup, &u.VolumeCaption, &u.ProgressCaption, &u.LoadingLabel,
                &u.TimeLabel,       &u.NowPlayingLabel, &u.LyricCurrentLabel, &u.LyricNextLabel,
                &u.ProgressSlider,  &u.VolumeSlider, &u.PlayPauseButton, &u.StopButton,
                &u.PlaylistView,    &u.SettingsButton};
    }
};

// The label shows the part after the last '/': an empty path shows the "none" caption, a path
// ending in '/' shows an empty caption, and a bare name is shown as it is. The check boxes and
// slider then show the globals set before opening.
TEST_F(SettingsWindowTest, OpensWithTheCurrentSettings) {
    start();
    const struct {
        const char* path;
        const char* label;
    } cases[] = {{"", "无"},
                 {"/home/user/图片/背景.png", "背景.png"},
                 {"bare.jpg", "bare.jpg"},
                 {"/pictures/", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        player.g.g_backgroundImagePath = cp936(c.path);
        open();
        ASSERT_NE(player.settings_window(), nullptr);
        EXPECT_TRUE(platform.is_open(window()));
        EXPECT_EQ(file_label().caption(), cp936(c.label));
        // Closing lets the next open() build a new window that reads the new path.
        close();
    }

    player.g.g_loopPlay = 1;
    player.g.g_randomPlay = 0;
    player.g.g_transparency = 120;
    open();
    EXPECT_TRUE(check("LoopPlayCheck").check_state());
    EXPECT_FALSE(check("RandomPlayCheck").check_state());
    EXPECT_EQ(slider().position(), 120);
    EXPECT_EQ(slider().band_start(), 120);
}

// A stored 300 is above the slider's range: its position is held at 255, while band_start, the
// global and the controls' alpha keep 300.
TEST_F(SettingsWindowTest, AStoredTransparencyOutOfRangeIsKeptUntilTheSliderMoves) {
    write_config("[设置]\r\n透明度=300\r\n");
    start();
    open();
    EXPECT_EQ(slider().position(), 255);
    EXPECT_EQ(slider().band_start(), 300);
    EXPECT_EQ(player.g.g_transparency, 300);
    EXPECT_EQ(ui().TimeLabel.alpha(), 300);
}

// The second click brings the existing window forward instead of making another (two windows in
// all) and does not reload it, so the loop flag set in between shows only after closing and
// opening again.
TEST_F(SettingsWindowTest, ASecondClickBringsTheOpenWindowForward) {
    start();
    open();
    Window* first = player.settings_window();
    player.g.g_loopPlay = 1;
    open();
    EXPECT_EQ(player.settings_window(), first);
    EXPECT_EQ(platform.open_windows().size(), 2u);
    ASSERT_EQ(platform.activations().size(), 1u);
    EXPECT_EQ(platform.activations()[0], first);
    EXPECT_FALSE(check("LoopPlayCheck").check_state());  // not set up again
    close();
    open();
    EXPECT_TRUE(check("LoopPlayCheck").check_state());
}

// The member pointer lets one loop check both boxes. Each click flips the global and rewrites its
// key at once, and the old value is no longer in the file.
TEST_F(SettingsWindowTest, CheckBoxesWriteTheirKeysAtOnce) {
    start();
    open();
    const struct {
        const char* box;
        const char* key;
        int PlayerGlobals::*flag;
    } boxes[] = {{"LoopPlayCheck", "循环播放", &PlayerGlobals::g_loopPlay},
                 {"RandomPlayCheck", "随机播放", &PlayerGlobals::g_randomPlay}};
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.box);
        check(b.box).user_click();
        EXPECT_EQ(player.g.*b.flag, 1);
        EXPECT_NE(config().find(std::string(b.key) + "=真"), std::string::npos) << config();
        check(b.box).user_click();
        EXPECT_EQ(player.g.*b.flag, 0);
        EXPECT_NE(config().find(std::string(b.key) + "=假"), std::string::npos) << config();
        EXPECT_EQ(config().find(std::string(b.key) + "=真"), std::string::npos) << config();
    }
}

// Moving the slider to 120 sets the global, the alpha of each covered control and the stored key.
TEST_F(SettingsWindowTest, TheSliderAppliesAndStoresTheTransparency) {
    start();
    open();
    slider().user_move_to(120);
    EXPECT_EQ(slider().band_start(), 120);
    EXPECT_EQ(player.g.g_transparency, 120);
    for (Control* control : covered()) EXPECT_EQ(control->alpha(), 120) << control->name();
    EXPECT_EQ(ui().DropHintLabel.alpha(), 255);
    EXPECT_EQ(ui().MainSkin.alpha(), 255);
    EXPECT_NE(config().find("透明度=120"), std::string::npos) << config();
}

// A cancelled dialog keeps "none", a plain background of 0, and writes no config.ini at all. A
// chosen picture loads its bytes into the skin and stores its path. Clear empties the path and
// writes an empty key.
TEST_F(SettingsWindowTest, ChangingAndClearingTheBackground) {
    const std::string picture = home.home() + "/图片/夜空.png";
    write_file(picture, "\x89PNG\r\n\x1a\npicture");
    start();
    open();

    // The queued answer is used by the next dialog shown.
    platform.answer_next_dialog(std::nullopt);
    click_button("ChangeBackgroundButton");
    EXPECT_EQ(file_label().caption(), cp936("无"));
    EXPECT_TRUE(player.g.g_backgroundImagePath.empty());
    EXPECT_EQ(ui().MainSkin.plain_background(), 0);
    EXPECT_FALSE(file_exists(config_file()));

    platform.answer_next_dialog(TempHome::text(picture));
    click_button("ChangeBackgroundButton");
    EXPECT_EQ(ui().MainSkin.background_picture(), Bytes::of("\x89PNG\r\n\x1a\npicture"));
    EXPECT_EQ(ui().MainSkin.plain_background(), 1);
    EXPECT_EQ(file_label().caption(), cp936("夜空.png"));
    EXPECT_EQ(player.g.g_backgroundImagePath, TempHome::text(picture));
    EXPECT_NE(config().find("背景图片=" + picture), std::string::npos) << config();

    // Within one opening the dialog proposes the last path chosen.
    click_button("ChangeBackgroundButton");
    // Three dialogs were shown, one for each click; the first proposes no name and the third
    // proposes the path chosen by the second.
    ASSERT_EQ(platform.dialogs_shown().size(), 3u);
    EXPECT_EQ(platform.dialogs_shown()[0].title, cp936("选择图片"));
    EXPECT_EQ(platform.dialogs_shown()[0].filter,
              cp936("图片文件（*.png, *.jpg, *.gif, *.ico, *.bmp, *.cur）|*.png;*.jpg;*.gif;*.ico;*.bmp;*.cur"));
    EXPECT_EQ(platform.dialogs_shown()[0].proposed_file_name, Text());
    EXPECT_EQ(platform.dialogs_shown()[2].proposed_file_name, TempHome::text(picture));

    click_button("ClearBackgroundButton");
    EXPECT_TRUE(player.g.g_backgroundImagePath.empty());
    // After Clear the skin holds these four bytes rather than no picture.
    EXPECT_EQ(ui().MainSkin.background_picture(), (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(ui().MainSkin.plain_background(), 0);
    EXPECT_EQ(file_label().caption(), cp936("无"));
    EXPECT_NE(config().find("背景图片=\r\n"), std::string::npos) << config();

    close();
    open();
    click_button("ChangeBackgroundButton");
    // After the window is closed and opened again, the dialog proposes no name.
    EXPECT_EQ(platform.dialogs_shown().back().proposed_file_name, Text());
}

// A path that cannot be read is still taken: the path and label are set and the plain background
// is 1, though no picture bytes are loaded.
TEST_F(SettingsWindowTest, AnUnreadablePictureIsStillTakenAsTheChoice) {
    start();
    open();
    const Text missing = TempHome::text(home.home() + "/gone.jpg");
    platform.answer_next_dialog(missing);
    click_button("ChangeBackgroundButton");
    EXPECT_TRUE(ui().MainSkin.background_picture().empty());
    EXPECT_EQ(ui().MainSkin.plain_background(), 1);
    EXPECT_EQ(file_label().caption(), Text("gone.jpg"));
    EXPECT_EQ(player.g.g_backgroundImagePath, missing);
}

// After Clear the stored key is empty, and a new start reads it as no background with a plain
// background of 0.
TEST_F(SettingsWindowTest, AClearedPictureReadsAsNoneAtTheNextStart) {
    write_config("[设置]\r\n背景图片=/pictures/old.png\r\n");
    start();
    open();
    click_button("ClearBackgroundButton");
    SimPlayer second;
    Player& next = second.player;
    second.start();
    EXPECT_TRUE(next.g.g_backgroundImagePath.empty());
    EXPECT_EQ(next.ui().MainSkin.plain_background(), 0);
}

// Closing the main window also closes the settings window.
TEST_F(SettingsWindowTest, ClosesWithTheMainWindow) {
    start();
    open();
    Window* settings = player.settings_window();
    platform.close_window(*player.main_window());
    EXPECT_FALSE(platform.is_open(*settings));
}

// On a fresh account the folders above the settings may be missing too: they are
// made, and what the settings window writes is there at the next start.
TEST(SettingsOnAFreshAccount, TheWholeConfigurationPathIsCreated) {
    // In each case the config folder is removed first. With XDG_CONFIG_HOME unset, config.ini must
    // land under HOME/.config; when it is set to a folder that does not exist yet, it must land
    // under that folder.
    const struct {
        const char* name;
        const char* config_home;  // relative to HOME; nullptr: XDG_CONFIG_HOME unset
        const char* settings;     // where config.ini must land, relative to HOME
    } cases[] = {
        {"home without .config", nullptr, "/.config/mf_player/config.ini"},
        {"XDG_CONFIG_HOME not made yet", "/new/设置", "/new/设置/mf_player/config.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        std::filesystem::remove_all(home.config());
        if (c.config_home) home.env().set("XDG_CONFIG_HOME", home.home() + c.config_home);
        {
            SimPlayer first;
            first.start();
            first.player.ui().SettingsButton.user_click();
            first.player.settings_window()->get<CheckBox>("LoopPlayCheck").user_click();
        }
        // The first player was destroyed at the end of the block, so the file is checked after its
        // windows are closed; the next start must read the loop flag back as 1.
        EXPECT_TRUE(file_exists(home.home() + c.settings));
        SimPlayer next;
        next.start();
        EXPECT_EQ(next.player.g.g_loopPlay, 1);
    }
}

}  // namespace
}  // namespace mf::test
