/*
 * These tests cover starting songs from the playlist by double click, play cell and play button,
 * removing rows, stopping, songs whose file cannot be opened, and the format of the elapsed time
 * label. The fixture loads three songs and clears the start-up commands. expect_playing then
 * checks the whole playing display at once: current row, path, length text, button picture, label,
 * timers and device. ElapsedTimeTest calls OnElapsedTimer directly with set counters and length
 * texts to check the label's text.
 */
#include <functional>

#include "resources/embedded_pictures.h"
#include "song_files.h"

namespace mf::test {
namespace {

// Three songs: rows 1 a.wav (01:40), 2 b.wav (03:35), 3 c.wav (01:00).
class PlaybackTest : public SongsTest {
protected:
    void SetUp() override {
        add_song("a.wav", 100);
        add_song("b.wav", 215);
        add_song("c.wav", 60);
        start();
        // Start-up sends a volume command, and clearing it lets each test compare only the
        // commands its own actions caused.
        device().clear_commands();
    }
    void expect_playing(int row, const char* file, const char* length) {
        EXPECT_EQ(player.g.g_currentRow, row);
        EXPECT_EQ(player.g.g_currentSongPath, music(file));
        EXPECT_EQ(player.g.g_currentLengthText, Text(length));
        EXPECT_EQ(ui().PlayPauseButton.picture(), resources::PauseButtonIcon());
        // The label is a fixed prefix in the cp936 code page followed by the song's full path.
        EXPECT_EQ(ui().NowPlayingLabel.caption(), cp936("当前播放：") + music(file));
        EXPECT_EQ(period(ui().ElapsedTimer), 1000);
        EXPECT_EQ(period(ui().LyricTimer), 100);
        EXPECT_EQ(device().state(), SimMediaDevice::State::Playing);
        EXPECT_EQ(device().open_path(), music(file));
    }
};

TEST_F(PlaybackTest, ADoubleClickPlaysTheRowFromItsStart) {
    double_click(2, 3);
    expect_playing(2, "b.wav", "03:35");
    EXPECT_EQ(player.g.g_elapsedSeconds, 0);
    EXPECT_EQ(player.g.g_lyricIndex, 0);
    EXPECT_EQ(player.g.g_startTick, platform.tick_count_ms());
    // Nothing was open before, so no stop or close precedes the open.
    EXPECT_EQ(effective_commands(), (std::vector<std::string>{"open", "play", "set_volume"}));
    auto volume = device().commands("set_volume").back();
    // Both channels get the same volume value.
    EXPECT_EQ(volume.a, 500);
    EXPECT_EQ(volume.b, 500);
    // Time and lyrics change only at their timers' ticks.
    EXPECT_EQ(ui().TimeLabel.caption(), Text("00:00/00:00"));
    platform.advance(1000);
    EXPECT_EQ(ui().TimeLabel.caption(), Text("00:01/03:35"));
}

TEST_F(PlaybackTest, AnotherRowReplacesThePlayingSong) {
    double_click(1, 2);
    platform.advance(2500);
    EXPECT_EQ(ui().TimeLabel.caption(), Text("00:02/01:40"));
    device().clear_commands();
    double_click(3, 2);
    expect_playing(3, "c.wav", "01:00");
    // The double click's first click sets the volume of the song still playing.
    EXPECT_EQ(effective_commands(), (std::vector<std::string>{"set_volume", "stop", "close", "open", "play", "set_volume"}));
    EXPECT_EQ(device().position_ms(), 0);
    // The running timer keeps its phase: the new song's first second shows 500 ms later.
    EXPECT_EQ(ui().TimeLabel.caption(), Text("00:02/01:40"));
    platform.advance(500);
    // 2500 ms plus 500 reaches the next tick at 3000 ms, the first tick of the new song's count,
    // so 00:01.
    EXPECT_EQ(ui().TimeLabel.caption(), Text("00:01/01:00"));
}

TEST_F(PlaybackTest, ThePlayCellStartsAndRestartsItsRow) {
    // Column 7 is the play cell.
    click_cell(2, 7);
    expect_playing(2, "b.wav", "03:35");
    // One volume command comes with starting the song and one with the click itself.
    EXPECT_EQ(effective_commands(), (std::vector<std::string>{"open", "play", "set_volume", "set_volume"}));
    platform.advance(3000);
    device().clear_commands();
    click_cell(2, 7);
    expect_playing(2, "b.wav", "03:35");
    // Clicking the play cell of the playing row restarts it from 0.
    EXPECT_EQ(device().position_ms(), 0);
    EXPECT_EQ(effective_commands(),
              (std::vector<std::string>{"stop", "close", "open", "play", "set_volume", "set_volume"}));
    // A double click on a play cell starts the row twice.
    device().clear_commands();
    double_click(3, 7);
    expect_playing(3, "c.wav", "01:00");
    // Each of the two clicks opens the file.
    EXPECT_EQ(device().commands("open").size(), 2u);
}

TEST_F(PlaybackTest, OtherClicksOnlySetTheVolume) {
    // Slider 30 gives 300 in each device channel.
    ui().VolumeSlider.user_move_to(30);
    double_click(1, 2);
    device().clear_commands();
    // A release over another column arrives as column 0.
    ui().PlaylistView.user_press(2, 2);
    ui().PlaylistView.user_release(2, 3);
    click_cell(3, 1);
    click_cell(3, 6);
    // None of the three clicks changed the playing song.
    expect_playing(1, "a.wav", "01:40");
    auto commands = device().commands();
    ASSERT_EQ(commands.size(), 3u);
    for (const auto& c : commands) {
        EXPECT_EQ(c.op, "set_volume");
        EXPECT_EQ(c.a, 300);
        EXPECT_EQ(c.b, 300);
    }
}

TEST_F(PlaybackTest, RemovingRowsNeverTouchesThePlayingSong) {
    double_click(2, 2);
    click_cell(1, 8);  // above the current row
    ASSERT_EQ(ui().PlaylistView.row_count(), 2);
    // Removing row 1 moves b.wav up to row 1 and c.wav up to row 2.
    EXPECT_EQ(cell(1, 2), music("b.wav"));
    EXPECT_EQ(cell(2, 2), music("c.wav"));
    expect_playing(2, "b.wav", "03:35");  // row 2 now names the song after it
    click_cell(1, 8);  // the current song's own row
    click_cell(1, 8);  // the last row
    // Emptying the list leaves the song playing and current.
    EXPECT_EQ(ui().PlaylistView.row_count(), 0);
    expect_playing(2, "b.wav", "03:35");
}

TEST_F(PlaybackTest, ADoubleClickOnTheRemoveCellPlaysTheRowThatMovedUp) {
    // The first click removes row 1, and the double click then starts b.wav, which moved up into
    // row 1.
    double_click(1, 8);
    EXPECT_EQ(ui().PlaylistView.row_count(), 2);
    expect_playing(1, "b.wav", "03:35");
    // On the last row there is nothing left under the pointer to start.
    double_click(2, 8);
    EXPECT_EQ(ui().PlaylistView.row_count(), 1);
    expect_playing(1, "b.wav", "03:35");
}

TEST_F(PlaybackTest, StopResetsTheDisplayAndKeepsTheCurrentSong) {
    write_file(home.music() + "/a.lrc", "[00:01]line one\r\n[00:09]line two\r\n");
    double_click(1, 2);
    platform.advance(3000);
    ASSERT_EQ(ui().LyricCurrentLabel.caption(), Text("line one"));
    ASSERT_GT(ui().ProgressSlider.position(), 0);
    device().clear_commands();
    // Stop sends only "stop": the file stays open, as open_path shows.
    click_stop();

    EXPECT_EQ(ui().PlayPauseButton.picture(), resources::PlayButtonIcon());
    EXPECT_EQ(player.g.g_playPositionMs, 0);
    EXPECT_EQ(ui().ProgressSlider.position(), 0);
    EXPECT_EQ(ui().ProgressSlider.band_start(), 0);
    EXPECT_EQ(period(ui().ElapsedTimer), 0);
    EXPECT_EQ(period(ui().LyricTimer), 0);
    EXPECT_EQ(period(ui().PollTimer), 100);
    EXPECT_EQ(player.g.g_lyricIndex, 0);
    EXPECT_EQ(ui().TimeLabel.caption(), Text("00:00/00:00"));
    EXPECT_EQ(effective_commands(), (std::vector<std::string>{"stop"}));
    EXPECT_EQ(device().state(), SimMediaDevice::State::Stopped);
    EXPECT_EQ(device().open_path(), music("a.wav"));
    // What stays.
    EXPECT_EQ(player.g.g_elapsedSeconds, 3);
    EXPECT_EQ(player.g.g_currentRow, 1);
    EXPECT_EQ(ui().NowPlayingLabel.caption(), cp936("当前播放：") + music("a.wav"));
    EXPECT_EQ(ui().LyricCurrentLabel.caption(), Text("line one"));
    EXPECT_EQ(ui().LyricNextLabel.caption(), Text("line two"));
    // With the elapsed and lyric timers stopped and the position held at 0, five more seconds
    // change nothing, although the poll timer still runs.
    platform.advance(5000);
    EXPECT_EQ(ui().TimeLabel.caption(), Text("00:00/00:00"));
    EXPECT_EQ(player.g.g_playPositionMs, 0);
    EXPECT_EQ(ui().ProgressSlider.position(), 0);
}

TEST_F(PlaybackTest, StopBeforeAnySongResetsAllTheSame) {
    click_stop();
    EXPECT_EQ(ui().PlayPauseButton.picture(), resources::PlayButtonIcon());
    EXPECT_EQ(ui().TimeLabel.caption(), Text("00:00/00:00"));
    EXPECT_EQ(player.g.g_playPositionMs, 0);
    // With no device open, stop sends no command at all.
    EXPECT_TRUE(effective_commands().empty());
}

// Whatever starts it, a song whose file cannot be opened shows what the stop button
// shows, and stays current and named, so the play button tries it again.
TEST_F(PlaybackTest, ASongThatCannotBeOpenedShowsTheStoppedDisplayOnEveryRoute) {
    const struct {
        const char* name;
        std::function<void()> start;
        // For the play button route c.wav must already be current, so it is started once and
        // stopped before its file is removed.
        bool after_stop;  // c.wav was current and stopped before it went missing
    } routes[] = {
        {"double click", [this] { double_click(3, 2); }, false},
        {"play cell", [this] { click_cell(3, 7); }, false},
        {"play button", [this] { click_play_pause(); }, true},
    };
    for (const auto& route : routes) {
        SCOPED_TRACE(route.name);
        // The file is put back each round, since the route before removed it.
        platform.media_library().add(music("c.wav"), 60000);
        double_click(1, 2);
        platform.advance(2000);
        if (route.after_stop) {
            double_click(3, 2);
            click_stop();
        }
        platform.media_library().remove(music("c.wav"));
        route.start();
        // Checking again after 5 s shows that no timer brings the display back to life.
        for (int wait : {0, 5000}) {
            platform.advance(wait);
            EXPECT_EQ(ui().PlayPauseButton.picture(), resources::PlayButtonIcon());
            EXPECT_EQ(period(ui().ElapsedTimer), 0);
            EXPECT_EQ(period(ui().LyricTimer), 0);
            EXPECT_EQ(ui().TimeLabel.caption(), Text("00:00/00:00"));
            EXPECT_EQ(ui().ProgressSlider.position(), 0);
            EXPECT_FALSE(device().is_open());
            EXPECT_EQ(player.g.g_currentRow, 3);
            EXPECT_EQ(player.g.g_currentSongPath, music("c.wav"));
            EXPECT_EQ(ui().NowPlayingLabel.caption(), cp936("当前播放：") + music("c.wav"));
        }
        // Once the file is back, the play button starts c.wav, which proves it stayed current. The
        // stop leaves a clean state for the next route.
        platform.media_library().add(music("c.wav"), 60000);
        click_play_pause();
        expect_playing(3, "c.wav", "01:00");
        click_stop();
    }
}

// Each tick adds one to the count and shows minutes:seconds, then "/" and the length text. 59
// becomes 60, shown as 01:00, and 5999 becomes 6000, shown as 100:00, so minutes are not held to
// two digits. An empty length leaves nothing after the slash.
TEST(ElapsedTimeTest, ShowsMinutesAndSecondsBeforeTheLength) {
    TempHome home;
    SimPlayer sim;
    Player& player = sim.player;
    sim.start();
    const struct {
        int count_before;
        const char* length;
        const char* shown;
    } cases[] = {{58, "03:35", "00:59/03:35"}, {59, "03:35", "01:00/03:35"}, {599, "03:35", "10:00/03:35"},
                 {3598, "03:35", "59:59/03:35"}, {5999, "01:00", "100:00/01:00"}, {0, "", "00:01/"}};
    for (const auto& c : cases) {
        player.g.g_elapsedSeconds = c.count_before;
        player.g.g_currentLengthText = Text(c.length);
        player.OnElapsedTimer();
        EXPECT_EQ(player.ui().TimeLabel.caption(), Text(c.shown));
        EXPECT_EQ(player.g.g_elapsedSeconds, c.count_before + 1);
    }
}

}  // namespace
}  // namespace mf::test
