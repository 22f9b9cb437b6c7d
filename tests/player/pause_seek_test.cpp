/*
 * These tests cover pausing and resuming the current song, seeking with the progress slider's
 * thumb, the thumb while stopped or with no device open, and the volume slider. They drive a
 * simulated platform whose clock is moved by hand and whose media device records every command it
 * gets. Each test starts a song, then checks the player's g_ fields, the timer periods, the
 * device's state and its recorded commands. Some tests build their own TempHome and SimPlayer per
 * case so that each case starts from a fresh player.
 */
#include "resources/embedded_pictures.h"
#include "song_files.h"

namespace mf::test {
namespace {

// Fixture built on SongsTest, adding helpers that start a song, read the play/pause picture and
// fetch the last device command of a kind.
class PauseSeekTest : public SongsTest {
protected:
    // Starts row 1 of a list with one song of `seconds` (the device's length in ms
    // may differ) and plays it for `played_ms`.
    void play_song(int seconds, int played_ms, int device_length_ms = 0) {
        add_song("a.wav", seconds);
        // Without a device length the song is left as add_song registered it.
        if (device_length_ms > 0) platform.media_library().add(music("a.wav"), device_length_ms);
        start();
        // A double click on row 1, column 2 activates the row, which opens and plays the song from
        // its start.
        double_click(1, 2);
        platform.advance(played_ms);
    }
    // The button shows the pause picture while a song plays, so true here means the playing
    // display.
    bool playing_picture() { return ui().PlayPauseButton.picture() == resources::PauseButtonIcon(); }
    SimMediaCommand last(const std::string& op) {
        auto commands = device().commands(op);
        // EXPECT_FALSE records the failure but lets the test go on, so the empty case returns a
        // default command instead of calling back() on an empty vector.
        EXPECT_FALSE(commands.empty()) << op;
        return commands.empty() ? SimMediaCommand{} : commands.back();
    }
};

// Pause stops the elapsed and lyric timers but keeps the 100 ms poll timer. The position stays at
// 10000 ms through five more seconds, and the label keeps 00:10 of 03:35, the 215 s song.
TEST_F(PauseSeekTest, PauseStopsTheClocksAndKeepsThePosition) {
    play_song(215, 10000);
    click_play_pause();
    EXPECT_FALSE(playing_picture());
    EXPECT_EQ(period(ui().ElapsedTimer), 0);
    EXPECT_EQ(period(ui().LyricTimer), 0);
    EXPECT_EQ(period(ui().PollTimer), 100);
    EXPECT_EQ(device().state(), SimMediaDevice::State::Paused);
    EXPECT_EQ(player.g.g_playPositionMs, 10000);
    platform.advance(5000);
    EXPECT_EQ(player.g.g_playPositionMs, 10000);
    EXPECT_EQ(ui().TimeLabel.caption(), Text("00:10/03:35"));
}

// seconds is the song length, thumb the slider point, elapsed the expected whole seconds and
// tenths the expected lyric clock. The play point is rounded down, so thumb 29 of 100 s expects 28
// s and 289 rather than 29 and 290, while 50 of 215 s gives 107.5 s, so 107 and 1075.
struct ResumeCase {
    int seconds, thumb, elapsed, tenths;
};

TEST_F(PauseSeekTest, ResumeTakesTheClocksFromTheThumb) {
    const ResumeCase cases[] = {{215, 50, 107, 1075}, {100, 29, 28, 289}};
    for (const ResumeCase& c : cases) {
        SCOPED_TRACE(c.seconds);
        // A separate home and player per case keep one case's song and state out of the next.
        TempHome other;
        SimPlayer both;
        SimPlatform& sim = both.platform;
        Player& p = both.player;
        write_file(other.music() + "/a.wav", wav_file(c.seconds));
        sim.media_library().add(TempHome::text(other.music() + "/a.wav"), c.seconds * 1000);
        both.start();
        p.OnPlaylistRowActivated(1, 2);
        sim.advance(10000);
        // The first click pauses at 10000 ms, and the thumb is then moved while paused.
        p.OnPlayPauseButtonClick(0, 0);
        p.ui().ProgressSlider.user_move_to(c.thumb);
        auto& dev = static_cast<SimMediaDevice&>(p.ui().MediaPlayer.device());
        // Clearing the recorded commands leaves only those of the resuming click.
        dev.clear_commands();
        p.OnPlayPauseButtonClick(0, 0);

        EXPECT_EQ(p.ui().PlayPauseButton.picture(), resources::PauseButtonIcon());
        EXPECT_EQ(p.g.g_elapsedSeconds, c.elapsed);
        EXPECT_EQ(p.g.g_lyricClockSeconds, c.tenths);
        // The start tick lies tenths × 100 ms before now: for 1075 it lies 107500 ms back.
        EXPECT_EQ(p.g.g_startTick, sim.tick_count_ms() - c.tenths * 100);
        // The audio goes on from where it was paused.
        ASSERT_EQ(dev.commands("play").size(), 1u);
        // The clocks follow the thumb, but the play command still carries the 10000 ms pause
        // point.
        EXPECT_EQ(dev.commands("play")[0].a, 10000);
        EXPECT_EQ(dev.state(), SimMediaDevice::State::Playing);
        EXPECT_EQ(sim.running_period(p.ui().ElapsedTimer), 1000);
        EXPECT_EQ(sim.running_period(p.ui().LyricTimer), 100);
        // The next lyric tick counts on from the thumb's point.
        sim.advance(100);
        // Integer division: (107500 + 100) / 1000 = 107, and (28900 + 100) / 1000 = 29.
        EXPECT_EQ(p.g.g_lyricClockSeconds, (c.tenths * 100 + 100) / 1000);
    }
}

// A pause at position 0 is not resumed. The next click takes the fresh start path, stopping,
// closing, reopening and playing from 0, unlike the single play command a resume sends.
TEST_F(PauseSeekTest, PausingAtPositionZeroStartsAfreshNextTime) {
    play_song(100, 0);
    click_play_pause();
    EXPECT_EQ(player.g.g_playPositionMs, 0);
    device().clear_commands();
    click_play_pause();
    EXPECT_TRUE(playing_picture());
    EXPECT_EQ(effective_commands(), (std::vector<std::string>{"stop", "close", "open", "play", "set_volume"}));
    EXPECT_EQ(last("play").a, 0);
}

TEST_F(PauseSeekTest, AfterStopTheButtonStartsTheCurrentSongAfresh) {
    add_song("a.wav", 100);
    add_song("b.wav", 215);
    write_file(home.music() + "/a.lrc", "[00:00]a line\r\n");
    start();
    double_click(1, 2);
    platform.advance(3000);
    click_stop();
    // Row 1 now holds b.wav: the file opened stays a.wav, the length is read from row 1.
    click_cell(1, 8);
    // Lyrics are cleared first, so a size of 1 afterwards shows the fresh start read a.lrc again.
    player.g.g_lyrics.clear();
    device().clear_commands();
    click_play_pause();
    EXPECT_TRUE(playing_picture());
    EXPECT_EQ(effective_commands(), (std::vector<std::string>{"stop", "close", "open", "play", "set_volume"}));
    EXPECT_EQ(last("open").path, music("a.wav"));
    EXPECT_EQ(last("play").a, 0);
    // The length comes from b.wav, now in row 1, although a.wav is the file played.
    EXPECT_EQ(player.g.g_currentLengthText, Text("03:35"));
    EXPECT_EQ(player.g.g_elapsedSeconds, 0);
    // The fresh start sets the start tick to the current tick, so the lyric clock begins at zero.
    EXPECT_EQ(player.g.g_startTick, platform.tick_count_ms());
    EXPECT_EQ(player.g.g_lyrics.size(), 1u);
    EXPECT_EQ(period(ui().ElapsedTimer), 1000);
    EXPECT_EQ(period(ui().LyricTimer), 100);
    platform.advance(1000);
    EXPECT_EQ(ui().TimeLabel.caption(), Text("00:01/03:35"));
}

TEST_F(PauseSeekTest, StopWhilePausedThenPlayAndPauseAgain) {
    play_song(100, 4000);
    click_play_pause();
    click_stop();
    click_play_pause();  // afresh
    EXPECT_EQ(device().state(), SimMediaDevice::State::Playing);
    EXPECT_EQ(last("play").a, 0);
    platform.advance(2000);
    click_play_pause();  // the fresh start cleared the pause toggle, so this pauses
    EXPECT_EQ(device().state(), SimMediaDevice::State::Paused);
    // 2000 ms counted from the fresh start, not the 4000 ms played before the stop.
    EXPECT_EQ(player.g.g_playPositionMs, 2000);
}

TEST_F(PauseSeekTest, WithoutAPlayableRowTheButtonOnlySetsTheVolume) {
    // No song at all.
    start();
    click_play_pause();
    // With no row to play, the click leaves the play picture and sends only a volume command.
    EXPECT_FALSE(playing_picture());
    EXPECT_EQ(device().commands().size(), 2u);  // the start-up volume and this click's
    EXPECT_EQ(device().commands().back().op, "set_volume");
}

// Pausing needs no row, so it works after the playing row is removed. The fresh start after the
// stop reads row 1, which is gone, so it starts nothing.
TEST_F(PauseSeekTest, ARemovedCurrentRowStopsTheFreshStartButNotThePause) {
    play_song(100, 2000);
    click_cell(1, 8);
    ASSERT_EQ(ui().PlaylistView.row_count(), 0);
    click_play_pause();  // pauses
    EXPECT_EQ(device().state(), SimMediaDevice::State::Paused);
    click_stop();
    device().clear_commands();
    click_play_pause();  // row 1 is gone
    EXPECT_FALSE(playing_picture());
    ASSERT_EQ(device().commands().size(), 1u);
    EXPECT_EQ(device().commands()[0].op, "set_volume");
}

// device_length_ms is the length the media library reports, thumb the slider point and play_from
// the expected play command argument.
struct SeekCase {
    int device_length_ms, thumb, play_from;
};

TEST_F(PauseSeekTest, ReleaseRoundsThePlayPointDown) {
    // The point scales the device's length and rounds down: 215999 × 25 / 100 = 53999.75 gives
    // 53999, 100000 at 29 gives 28999, and 100000 at 100 stays 100000.
    const SeekCase cases[] = {{215999, 25, 53999}, {100000, 29, 28999}, {100000, 100, 100000}};
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(c.device_length_ms);
        TempHome other;
        SimPlayer both;
        SimPlatform& sim = both.platform;
        Player& p = both.player;
        // The file holds whole seconds only (215 for 215999), while the library is given the exact
        // milliseconds.
        write_file(other.music() + "/a.wav", wav_file(c.device_length_ms / 1000));
        sim.media_library().add(TempHome::text(other.music() + "/a.wav"), c.device_length_ms);
        both.start();
        p.OnPlaylistRowActivated(1, 2);
        sim.advance(1000);
        auto& dev = static_cast<SimMediaDevice&>(p.ui().MediaPlayer.device());
        dev.clear_commands();
        p.ui().ProgressSlider.user_press(0, 0);
        p.ui().ProgressSlider.user_move_to(c.thumb);
        p.ui().ProgressSlider.user_release(0, 0);
        ASSERT_EQ(dev.commands("play").size(), 1u);
        EXPECT_EQ(dev.commands("play")[0].a, c.play_from);
        // After the release the slider band starts at the thumb's point.
        EXPECT_EQ(p.ui().ProgressSlider.band_start(), c.thumb);
    }
}

TEST_F(PauseSeekTest, HoldingTheThumbWhilePlaying) {
    play_song(215, 10000);
    device().clear_commands();
    ui().ProgressSlider.user_press(0, 0);
    // The press stops the poll timer and pauses the device, but the elapsed timer keeps running.
    EXPECT_EQ(period(ui().PollTimer), 0);
    EXPECT_EQ(device().state(), SimMediaDevice::State::Paused);
    // The time runs on while the thumb is held.
    platform.advance(3000);
    // 10 s played plus 3 s held gives 00:13.
    EXPECT_EQ(ui().TimeLabel.caption(), Text("00:13/03:35"));
    ui().ProgressSlider.user_move_to(50);
    ui().ProgressSlider.user_release(0, 0);
    EXPECT_TRUE(playing_picture());
    EXPECT_EQ(period(ui().PollTimer), 100);
    EXPECT_EQ(period(ui().ElapsedTimer), 1000);
    EXPECT_EQ(period(ui().LyricTimer), 100);
    EXPECT_EQ(player.g.g_elapsedSeconds, 107);
    EXPECT_EQ(device().state(), SimMediaDevice::State::Playing);
    // Thumb 50 of 215000 ms is 107500 ms, and elapsed restarts at 107.
    EXPECT_EQ(last("play").a, 107500);
    EXPECT_EQ(effective_commands(), (std::vector<std::string>{"pause", "play", "set_volume"}));
    // The elapsed timer restarted: its next tick is a full second later.
    platform.advance(999);
    EXPECT_EQ(ui().TimeLabel.caption(), Text("00:13/03:35"));
    platform.advance(1);
    // The restarted tick adds one to 107, giving 108 s, shown as 01:48.
    EXPECT_EQ(ui().TimeLabel.caption(), Text("01:48/03:35"));
}

TEST_F(PauseSeekTest, LyricsFollowASeekAheadAndBack) {
    add_song("a.wav", 40);
    // Lines at 1, 2, 3 and 30 s in a 40 s song.
    write_file(home.music() + "/a.lrc", "[00:01]one\r\n[00:02]two\r\n[00:03]three\r\n[00:30]thirty\r\n");
    start();
    double_click(1, 2);
    auto seek = [this](int thumb) {
        ui().ProgressSlider.user_press(0, 0);
        ui().ProgressSlider.user_move_to(thumb);
        ui().ProgressSlider.user_release(0, 0);
        // seek returns the clock at release, so later waits are measured from the seek.
        return platform.now_ms();
    };
    auto labels = [this] {
        return utf8_from_text(ui().LyricCurrentLabel.caption()) + "/" + utf8_from_text(ui().LyricNextLabel.caption());
    };
    platform.advance(3500);
    ASSERT_EQ(labels(), "three/thirty");
    // Back to 0 s: the index falls back and line one is shown again at its second.
    std::int64_t t = seek(0);
    platform.advance(900);
    // 900 ms after seeking back, the labels still show the lines from before the seek.
    EXPECT_EQ(labels(), "three/thirty");
    // Advancing to exactly one second after the seek shows line one again.
    platform.advance(static_cast<int>(t + 1000 - platform.now_ms()));
    EXPECT_EQ(labels(), "one/two");
    // Ahead to 20 s: the lines passed over are not shown; the labels wait for 30 s.
    platform.advance(500);
    // Thumb 50 of 40 s seeks to 20 s, so lines two and three are never shown again.
    t = seek(50);
    platform.advance(9900);
    // 29.9 s into the song, so no later line is due yet.
    EXPECT_EQ(labels(), "one/two");
    platform.advance(static_cast<int>(t + 10100 - platform.now_ms()));
    // 30.1 s into the song; thirty is the last line, so the next label is empty.
    EXPECT_EQ(labels(), "thirty/");
}

TEST_F(PauseSeekTest, HoldingTheThumbWhilePaused) {
    play_song(100, 10000);
    click_play_pause();
    ui().ProgressSlider.user_press(0, 0);
    // A press while paused sets the device playing while the poll and elapsed timers are stopped.
    EXPECT_EQ(device().state(), SimMediaDevice::State::Playing);  // resumed by the press
    EXPECT_EQ(period(ui().PollTimer), 0);
    EXPECT_EQ(period(ui().ElapsedTimer), 0);
    ui().ProgressSlider.user_move_to(40);
    ui().ProgressSlider.user_release(0, 0);
    // Playing under the play picture, from the new point.
    EXPECT_FALSE(playing_picture());
    EXPECT_EQ(device().state(), SimMediaDevice::State::Playing);
    EXPECT_EQ(last("play").a, 40000);
    EXPECT_EQ(period(ui().ElapsedTimer), 1000);
    platform.advance(2000);
    // 40000 ms from the seek plus 2000 ms of play.
    EXPECT_EQ(player.g.g_playPositionMs, 42000);
    // The next click resumes from the last polled position.
    device().clear_commands();
    click_play_pause();
    EXPECT_TRUE(playing_picture());
    EXPECT_EQ(last("play").a, 42000);
    EXPECT_EQ(device().state(), SimMediaDevice::State::Playing);
}

TEST_F(PauseSeekTest, TheThumbDoesNothingWhileStopped) {
    play_song(100, 3000);
    click_stop();
    device().clear_commands();
    ui().ProgressSlider.user_press(0, 0);
    // While stopped, the press leaves the poll timer running and sets no pause toggle.
    EXPECT_EQ(period(ui().PollTimer), 100);
    EXPECT_FALSE(ui().MediaPlayer.paused_toggle());
    ui().ProgressSlider.user_move_to(60);
    ui().ProgressSlider.user_release(0, 0);
    EXPECT_EQ(device().state(), SimMediaDevice::State::Stopped);
    EXPECT_EQ(period(ui().ElapsedTimer), 0);
    ASSERT_EQ(device().commands().size(), 1u);
    // The release sends only the volume command and the device stays stopped.
    EXPECT_EQ(device().commands()[0].op, "set_volume");
}

// With no device open, before any song or after a file that failed to open, the
// thumb has nothing to seek: the release only sets the volume.
TEST_F(PauseSeekTest, TheThumbWithNoDeviceOpenOnlySetsTheVolume) {
    add_song("a.wav", 100);
    start();
    // The first pass runs before any song is started. The second removes the file from the library
    // so the double click fails to open it.
    for (bool failed_open : {false, true}) {
        SCOPED_TRACE(failed_open);
        if (failed_open) {
            platform.media_library().remove(music("a.wav"));
            double_click(1, 2);
        }
        platform.advance(200);
        // Both passes show no open device as a position of -1.
        ASSERT_EQ(player.g.g_playPositionMs, -1);
        // The caption is saved to show below that two more seconds leave it unchanged.
        const Text time = ui().TimeLabel.caption();
        ui().ProgressSlider.user_press(0, 0);
        EXPECT_EQ(period(ui().PollTimer), 100);
        EXPECT_FALSE(ui().MediaPlayer.paused_toggle());
        ui().ProgressSlider.user_release(0, 0);
        EXPECT_EQ(period(ui().PollTimer), 100);
        EXPECT_EQ(period(ui().ElapsedTimer), 0);
        platform.advance(2000);
        EXPECT_EQ(ui().TimeLabel.caption(), time);
        EXPECT_FALSE(playing_picture());
    }
}

TEST_F(PauseSeekTest, TheVolumeSliderSetsBothChannels) {
    play_song(100, 1000);
    device().clear_commands();
    ui().VolumeSlider.user_move_to(70);
    EXPECT_EQ(ui().VolumeSlider.band_start(), 70);
    int left = 0, right = 0;
    ui().MediaPlayer.get_volume(left, right);
    EXPECT_EQ(left, 70);
    EXPECT_EQ(right, 70);
    // The device gets ten times the slider value: 70 becomes 700 per channel.
    EXPECT_EQ(last("set_volume").a, 700);
    EXPECT_EQ(last("set_volume").b, 700);
}

}  // namespace
}  // namespace mf::test
