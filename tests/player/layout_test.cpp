#include "player_fixture.h"

namespace mf::test {
namespace {

struct LayoutCase {
    int W, H;
    int group_width, now_playing_width, time_left, lyric_width, list_width, list_height;
    int settings_width, settings_top, volume_caption_left, volume_left, progress_width, play_left, stop_left;
};

TEST_F(PlayerTest, LayoutFollowsTheWindowSize) {
    start();
    const LayoutCase cases[] = {
        {360, 422, 328, 220, 230, 310, 328, 240, 328, 392, 224, 254, 120, 164, 192},
        {500, 600, 468, 360, 370, 450, 468, 418, 468, 570, 364, 394, 260, 304, 332},
        // Too small: negative sizes are written as 0, the rest follows from them.
        {100, 100, 68, 0, 10, 50, 68, 0, 68, 70, -36, -6, 0, 44, 72},
    };
    MainWindowUi& u = ui();
    for (const auto& c : cases) {
        u.MainWindow.user_resize(c.W, c.H);
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
        EXPECT_EQ(u.NowPlayingGroup.width(), c.group_width);
        EXPECT_EQ(u.NowPlayingLabel.width(), c.now_playing_width);
        EXPECT_EQ(u.TimeLabel.left(), c.time_left);
        EXPECT_EQ(u.LyricCurrentLabel.width(), c.lyric_width);
        EXPECT_EQ(u.LyricNextLabel.width(), c.lyric_width);
        EXPECT_EQ(u.PlaylistView.width(), c.list_width);
        EXPECT_EQ(u.PlaylistView.height(), c.list_height);
        EXPECT_EQ(u.SettingsButton.width(), c.settings_width);
        EXPECT_EQ(u.SettingsButton.top(), c.settings_top);
        EXPECT_EQ(u.VolumeCaption.left(), c.volume_caption_left);
        EXPECT_EQ(u.VolumeSlider.left(), c.volume_left);
        EXPECT_EQ(u.ProgressSlider.width(), c.progress_width);
        EXPECT_EQ(u.PlayPauseButton.left(), c.play_left);
        EXPECT_EQ(u.StopButton.left(), c.stop_left);
    }
}

TEST_F(PlayerTest, TheFirstLayoutRunsAtStartUp) {
    start();
    // The form places these differently; the start-up layout moves them.
    EXPECT_EQ(ui().NowPlayingLabel.width(), 220);
    EXPECT_EQ(ui().TimeLabel.left(), 230);
    EXPECT_EQ(ui().SettingsButton.top(), 392);
    EXPECT_EQ(ui().VolumeSlider.left(), 254);
}

}  // namespace
}  // namespace mf::test
