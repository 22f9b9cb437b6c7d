/*
 * Starts the player through the shared fixture and checks what it leaves behind: the main window's
 * controls and icons after start-up, the volume fade and its timing when the window closes, and
 * the exit routine that releases the globals. Closing is driven through the simulated platform,
 * whose clock and device command log let the fade be measured without real waiting.
 */
#include <set>

#include "player_fixture.h"
#include "resources/embedded_pictures.h"

namespace mf::test {
namespace {

TEST_F(PlayerTest, StartUpSetsUpTheMainWindow) {
    start();
    MainWindowUi& u = ui();

    EXPECT_EQ(u.VolumeSlider.position(), 50);
    EXPECT_EQ(u.VolumeSlider.band_start(), 49);
    EXPECT_EQ(u.VolumeSlider.band_end(), 99);
    EXPECT_EQ(u.ProgressSlider.position(), 0);
    EXPECT_EQ(u.ProgressSlider.band_start(), 0);

    const char* titles[] = {"音乐", "文件", "歌曲名", "艺术家", "专辑", "长度", "播放", "移除"};
    ASSERT_EQ(u.PlaylistView.column_count(), 8);
    for (int c = 1; c <= 8; ++c) EXPECT_EQ(u.PlaylistView.column(c).title, cp936(titles[c - 1])) << c;
    EXPECT_EQ(u.PlaylistView.column(1).kind, ColumnKind::Image);
    EXPECT_EQ(u.PlaylistView.column(7).kind, ColumnKind::Button);
    EXPECT_EQ(u.PlaylistView.row_count(), 0);

    // Icon slots 1 to 5 must each hold a live handle, neither 0 nor -1, and a set size of 5 proves
    // that no two slots share a handle.
    std::set<int> handles;
    for (int i = 1; i <= 5; ++i) {
        int h = player.g.g_iconHandles[static_cast<std::size_t>(i)];
        EXPECT_NE(h, 0);
        EXPECT_NE(h, -1);
        handles.insert(h);
    }
    EXPECT_EQ(handles.size(), 5u);

    EXPECT_FALSE(u.LoadingLabel.element_visible());
    EXPECT_TRUE(u.DropHintLabel.element_visible());
    EXPECT_EQ(u.PlayPauseButton.picture(), resources::PlayButtonIcon());
    EXPECT_EQ(u.StopButton.picture(), resources::StopButtonIcon());
    EXPECT_NE(u.MediaPlayer.window(), 0);
    EXPECT_TRUE(u.WindowDropTarget.registered());
    // The skin's own background reference is kept to restore it later.
    EXPECT_EQ(player.g.g_defaultBackground, (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(u.MainSkin.plain_background(), 0);
}

TEST_F(PlayerTest, ClosingFadesTheVolumeOutOneStepAtATime) {
    platform.media_library().add(TempHome::text(home.music() + "/a.mp3"), 60000);
    start();
    ASSERT_TRUE(ui().MediaPlayer.open(TempHome::text(home.music() + "/a.mp3")));
    ui().MediaPlayer.play(-1);
    ui().MediaPlayer.set_volume(50, 50);
    device().clear_commands();

    std::int64_t closed_at = platform.now_ms();
    platform.close_window(*player.main_window());

    auto commands = device().commands("set_volume");
    // With the volume at 50, 50 commands come: the first is 490 and the last is 0, each level
    // times 10, and each at least 10 ms after the one before, so closing takes at least 500 ms.
    ASSERT_EQ(commands.size(), 50u);
    for (std::size_t i = 0; i < commands.size(); ++i) {
        EXPECT_EQ(commands[i].a, (49 - static_cast<int>(i)) * 10);
        EXPECT_EQ(commands[i].b, (49 - static_cast<int>(i)) * 10);
        if (i > 0) {
            EXPECT_GE(commands[i].at_ms - commands[i - 1].at_ms, 10);
        }
    }
    // One more 10 ms pause follows the last command before closing returns.
    EXPECT_GE(platform.now_ms() - commands.back().at_ms, 10);
    EXPECT_GE(platform.now_ms() - closed_at, 500);
}

TEST_F(PlayerTest, ClosingWithoutADeviceSendsNothingAndReturnsAtOnce) {
    start();
    device().clear_commands();
    std::int64_t before = platform.now_ms();
    platform.close_window(*player.main_window());
    EXPECT_TRUE(device().commands("set_volume").empty());
    // With no media opened, the simulated clock must not move at all: no fade and no pause.
    EXPECT_EQ(platform.now_ms(), before);
}

TEST_F(PlayerTest, ClosingAtVolumeOneSendsOneCommand) {
    platform.media_library().add(Text("/x.wav"), 1000);
    start();
    ui().MediaPlayer.open(Text("/x.wav"));
    ui().MediaPlayer.set_volume(1, 1);
    device().clear_commands();
    platform.close_window(*player.main_window());
    auto commands = device().commands("set_volume");
    ASSERT_EQ(commands.size(), 1u);
    // At volume 1 the single step goes straight to 0.
    EXPECT_EQ(commands[0].a, 0);
}

TEST_F(PlayerTest, ExitRoutineReleasesTheGlobalsOnce) {
    start();
    platform.close_window(*player.main_window());
    player.RunExitCleanup();
    EXPECT_EQ(player.g.g_imageGroup, nullptr);
    EXPECT_TRUE(player.g.g_defaultBackground.empty());
    player.RunExitCleanup();  // a second call does nothing
}

}  // namespace
}  // namespace mf::test
