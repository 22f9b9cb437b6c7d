/*
 * Tests the timer-driven poll that follows playback: the position and progress slider before and
 * during a song, and what happens when a song ends under the loop and random modes. Time moves
 * only through platform.advance, which runs due timers on the simulated platform, and a double
 * click on column 2 opens and plays a row. EndOfSongTest lists three 5-second songs, and set_modes
 * writes g_loopPlay and g_randomPlay straight into the globals, which are read when a song ends.
 * expect_stopped_display collects the checks for the display after a stop: play icon, zero
 * position, idle timers.
 */
#include "resources/embedded_pictures.h"
#include "song_files.h"

namespace mf::test {
namespace {

// With no song opened the position is -1 rather than 0, the slider stays at 0 and the button shows
// the play icon.
TEST_F(SongsTest, BeforeAnySongThePollFindsNoDevice) {
    start();
    platform.advance(1000);
    EXPECT_EQ(player.g.g_playPositionMs, -1);
    EXPECT_EQ(ui().ProgressSlider.position(), 0);
    EXPECT_EQ(ui().ProgressSlider.band_start(), 0);
    EXPECT_EQ(ui().PlayPauseButton.picture(), resources::PlayButtonIcon());
}

// The slider shows the played percentage rounded down: 28900 of 100000 ms is 28.9, so 28; 29100
// gives 29; 99900 gives 99. band_start always matches the position.
TEST_F(SongsTest, TheSliderFollowsThePlayedShare) {
    add_song("a.wav", 100);
    start();
    double_click(1, 2);
    const struct {
        int at_ms;
        int slider;
    } cases[] = {{1000, 1}, {28900, 28}, {29000, 28}, {29100, 29}, {99900, 99}};
    for (const auto& c : cases) {
        // Each step advances by the gap to the case's time, so the cases build on one another and
        // must be listed in rising order.
        platform.advance(static_cast<int>(c.at_ms - platform.now_ms()));
        EXPECT_EQ(player.g.g_playPositionMs, c.at_ms);
        EXPECT_EQ(ui().ProgressSlider.position(), c.slider) << c.at_ms;
        EXPECT_EQ(ui().ProgressSlider.band_start(), c.slider) << c.at_ms;
    }
}

// Rows 1 to 3: a.wav, b.wav, c.wav, five seconds each.
class EndOfSongTest : public SongsTest {
protected:
    void SetUp() override {
        add_song("a.wav", 5);
        add_song("b.wav", 5);
        add_song("c.wav", 5);
        start();
    }
    void set_modes(int loop, int random) {
        player.g.g_loopPlay = loop;
        player.g.g_randomPlay = random;
    }
    // Plays `row` to its end.
    void play_to_end(int row) {
        double_click(row, 2);
        // Advancing by the song's full 5000 ms is enough for the poll to see its end.
        platform.advance(5000);
    }
    // A period of 0 means the timer is not running.
    void expect_stopped_display() {
        EXPECT_EQ(ui().PlayPauseButton.picture(), resources::PlayButtonIcon());
        EXPECT_EQ(player.g.g_playPositionMs, 0);
        EXPECT_EQ(ui().ProgressSlider.position(), 0);
        EXPECT_EQ(ui().ProgressSlider.band_start(), 0);
        EXPECT_EQ(period(ui().ElapsedTimer), 0);
        EXPECT_EQ(period(ui().LyricTimer), 0);
        EXPECT_EQ(ui().TimeLabel.caption(), Text("00:00/00:00"));
    }
};

// Without loop or random, the end of a song only selects the next row: b.wav becomes current with
// its length text, but the device stays stopped with a.wav still open. Later ticks send no
// command, and the play button then opens and plays b.wav.
TEST_F(EndOfSongTest, InOrderWithoutLoopTheNextRowIsOnlySelected) {
    play_to_end(1);
    expect_stopped_display();
    EXPECT_EQ(player.g.g_currentRow, 2);
    EXPECT_EQ(player.g.g_currentSongPath, music("b.wav"));
    EXPECT_EQ(ui().NowPlayingLabel.caption(), cp936("当前播放：") + music("b.wav"));
    EXPECT_EQ(player.g.g_currentLengthText, Text("00:05"));
    EXPECT_EQ(device().state(), SimMediaDevice::State::Stopped);
    EXPECT_EQ(device().open_path(), music("a.wav"));
    // Nothing more happens at later ticks.
    device().clear_commands();
    platform.advance(3000);
    EXPECT_EQ(player.g.g_currentRow, 2);
    EXPECT_TRUE(device().commands().empty());
    // The play button starts the chosen row.
    click_play_pause();
    EXPECT_EQ(device().open_path(), music("b.wav"));
    EXPECT_EQ(device().state(), SimMediaDevice::State::Playing);
}

// With loop on, row 1 leads to 2, 2 to 3, and 3 wraps to 1. Each next song is opened, played from
// 0 with the pause icon and a 1000 ms elapsed timer, and given the slider's volume.
TEST_F(EndOfSongTest, InOrderWithLoopTheNextRowPlays) {
    set_modes(1, 0);
    const struct {
        int ended, next;
    } cases[] = {{1, 2}, {2, 3}, {3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ended);
        play_to_end(c.ended);
        EXPECT_EQ(player.g.g_currentRow, c.next);
        // The file name comes from the row: row 1 is 'a', row 2 is 'b', row 3 is 'c'.
        EXPECT_EQ(device().open_path(), music(std::string(1, static_cast<char>('a' + c.next - 1)) + ".wav"));
        EXPECT_EQ(device().state(), SimMediaDevice::State::Playing);
        EXPECT_EQ(device().position_ms(), 0);
        EXPECT_EQ(ui().PlayPauseButton.picture(), resources::PauseButtonIcon());
        EXPECT_EQ(period(ui().ElapsedTimer), 1000);
        int left = 0, right = 0;
        ui().MediaPlayer.get_volume(left, right);
        EXPECT_EQ(left, 50);  // the slider's volume on the newly opened song
    }
    // Songs follow one another on their own.
    platform.advance(5000);
    EXPECT_EQ(player.g.g_currentRow, 2);
}

// b.wav is removed from the media library, so opening it fails. The end of a.wav stops the display
// with row 2 selected, and the next tick goes on to row 3 and plays c.wav.
TEST_F(EndOfSongTest, LoopPlayPassesOverASongThatCannotBeOpened) {
    set_modes(1, 0);
    platform.media_library().remove(music("b.wav"));
    play_to_end(1);
    expect_stopped_display();
    EXPECT_EQ(player.g.g_currentRow, 2);
    EXPECT_EQ(ui().NowPlayingLabel.caption(), cp936("当前播放：") + music("b.wav"));
    platform.advance(100);  // the next tick goes on with the row after it
    EXPECT_EQ(player.g.g_currentRow, 3);
    EXPECT_EQ(device().open_path(), music("c.wav"));
    EXPECT_EQ(device().state(), SimMediaDevice::State::Playing);
    EXPECT_EQ(ui().PlayPauseButton.picture(), resources::PauseButtonIcon());
}

// When no row opens, loop play tries each once and then stays stopped: no spinning.
TEST_F(EndOfSongTest, LoopPlayTriesEveryRowOnceThenStops) {
    // For both modes the three songs are registered only long enough to start row 1, then removed
    // so that every later open fails. After the song ends, exactly three opens are tried (one per
    // row), none in the next 10 s, and the play button tries the current song once more.
    for (int random : {0, 1}) {
        SCOPED_TRACE(random);
        set_modes(1, random);
        for (const char* name : {"a.wav", "b.wav", "c.wav"}) platform.media_library().add(music(name), 5000);
        double_click(1, 2);
        for (const char* name : {"a.wav", "b.wav", "c.wav"}) platform.media_library().remove(music(name));
        device().clear_commands();
        // 5000 ms plays row 1 to its end, and the extra 1000 ms gives the failing tries ticks to
        // run.
        platform.advance(5000 + 1000);
        EXPECT_EQ(device().commands("open").size(), 3u);
        platform.advance(10000);
        EXPECT_EQ(device().commands("open").size(), 3u);
        EXPECT_EQ(ui().PlayPauseButton.picture(), resources::PlayButtonIcon());
        EXPECT_EQ(ui().TimeLabel.caption(), Text("00:00/00:00"));
        // In random mode the row left current is not fixed, so the label is checked against
        // whichever row it is.
        EXPECT_EQ(ui().NowPlayingLabel.caption(), cp936("当前播放：") + cell(player.g.g_currentRow, 2));
        click_play_pause();
        EXPECT_EQ(device().commands("open").size(), 4u) << "play tries the current song again";
    }
}

// Deleting row 1 twice leaves only c.wav while g_currentRow is still 3. When the song ends, the
// loop wraps past the end of the list to row 1 and plays c.wav again.
TEST_F(EndOfSongTest, ACurrentRowBeyondTheListGoesBackToRowOne) {
    set_modes(1, 0);
    double_click(3, 2);
    click_cell(1, 8);
    click_cell(1, 8);
    ASSERT_EQ(ui().PlaylistView.row_count(), 1);
    ASSERT_EQ(player.g.g_currentRow, 3);
    platform.advance(5000);
    EXPECT_EQ(player.g.g_currentRow, 1);
    EXPECT_EQ(device().open_path(), music("c.wav"));
    EXPECT_EQ(device().state(), SimMediaDevice::State::Playing);
}

// Without loop, each random draw falls in rows 1 to 3, becomes current and is shown, but the
// device stays stopped. After two deletions only c.wav is left, so every draw gives row 1 and,
// with loop, it plays.
TEST_F(EndOfSongTest, RandomPlayDrawsARowOfTheList) {
    set_modes(0, 1);
    for (int i = 0; i < 5; ++i) {
        play_to_end(1);
        const int row = player.g.g_currentRow;
        ASSERT_GE(row, 1);
        ASSERT_LE(row, 3);
        EXPECT_EQ(player.g.g_currentSongPath, cell(row, 2));
        EXPECT_EQ(ui().NowPlayingLabel.caption(), cp936("当前播放：") + cell(row, 2));
        EXPECT_EQ(device().state(), SimMediaDevice::State::Stopped);
        expect_stopped_display();
    }
    // With one row left that row is drawn every time, and with loop it plays.
    click_cell(1, 8);
    click_cell(1, 8);
    set_modes(1, 1);
    for (int i = 0; i < 3; ++i) {
        play_to_end(1);
        EXPECT_EQ(player.g.g_currentRow, 1);
        EXPECT_EQ(device().open_path(), music("c.wav"));
        EXPECT_EQ(device().state(), SimMediaDevice::State::Playing);
    }
}

// The list is emptied and rebuilt with AddPlaylistRow as a.wav then long.wav. The loop ends once
// row 2 is drawn, at most 20 tries, and the length text must be the drawn row's: 65 s gives
// "01:05".
TEST_F(EndOfSongTest, RandomPlayTakesTheDrawnRowsLength) {
    set_modes(0, 1);
    add_song("long.wav", 65);
    for (int r = 1; r <= 3; ++r) click_cell(1, 8);
    ASSERT_EQ(ui().PlaylistView.row_count(), 0);
    player.AddPlaylistRow(music("a.wav"));
    player.AddPlaylistRow(music("long.wav"));
    // Row 1 is always a.wav, which lasts 5 s, so each play_to_end reaches its end.
    for (int i = 0; i < 20 && player.g.g_currentRow != 2; ++i) play_to_end(1);
    ASSERT_EQ(player.g.g_currentRow, 2);
    EXPECT_EQ(player.g.g_currentLengthText, Text("01:05"));
}

// With loop on and every row deleted while b.wav plays, the end just stops: the current row and
// path stay on b.wav.
TEST_F(EndOfSongTest, AnEmptyListAtTheEndJustStops) {
    set_modes(1, 0);
    double_click(2, 2);
    for (int r = 1; r <= 3; ++r) click_cell(1, 8);
    platform.advance(5000);
    expect_stopped_display();
    EXPECT_EQ(player.g.g_currentRow, 2);
    EXPECT_EQ(player.g.g_currentSongPath, music("b.wav"));
    EXPECT_EQ(device().state(), SimMediaDevice::State::Stopped);
}

// While paused after 4950 ms no end is seen and the position holds. After Stop at 4500 ms the
// position drops to 0 and no next row is taken.
TEST_F(EndOfSongTest, NoEndWhilePausedOrAfterStop) {
    double_click(1, 2);
    platform.advance(4950);
    click_play_pause();
    platform.advance(3000);
    EXPECT_EQ(player.g.g_currentRow, 1);
    EXPECT_EQ(player.g.g_playPositionMs, 4950);

    double_click(2, 2);
    platform.advance(4500);
    click_stop();
    platform.advance(3000);
    EXPECT_EQ(player.g.g_currentRow, 2);
    EXPECT_EQ(player.g.g_playPositionMs, 0);
}

}  // namespace
}  // namespace mf::test
