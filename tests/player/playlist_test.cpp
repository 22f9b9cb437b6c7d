/*
 * Tests how the player fills its playlist at start-up from the Music folder: which files are
 * listed and in what order, what each row's cells and icons hold, how lengths are formatted, and
 * how the loader behaves while it is still running. Most tests fill the folder through the
 * SongsTest helpers and then call start(), which runs StartUp and lets the simulated platform
 * settle until the loader is done. LoaderMidwayTest instead installs a change hook on the loading
 * label between StartUp and settle, so an action runs on the window thread at an exact point in
 * the count. Rows and columns are numbered from 1: column 2 holds the path, 3 to 5 the tag fields,
 * and 6 the length.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "media/media_length.h"

#include "song_files.h"

namespace mf::test {
namespace {

// Minutes are never folded into hours: 3600 s gives "60:00", and 6000 s gives 6000 / 60 = 100
// minutes with no seconds left, so "100:00".
TEST(FormatLengthTest, MinutesAndSeconds) {
    const struct {
        int seconds;
        const char* text;
    } cases[] = {{0, "00:00"},    {7, "00:07"},    {59, "00:59"},   {60, "01:00"},
                 {605, "10:05"},  {3599, "59:59"}, {3600, "60:00"}, {6000, "100:00"}};
    // The seconds value goes into each failure message, so the failing case can be identified.
    for (const auto& c : cases) EXPECT_EQ(FormatLength(c.seconds), Text(c.text)) << c.seconds;
}

using LoaderTest = SongsTest;

// The MP3 files come first, the hidden one included and the extension matched in any case, then
// the WAV, MID and WMA files, one kind at a time; the other files set up here are not listed,
// which leaves 7 rows.
TEST_F(LoaderTest, ListsEachKindInTurnWithoutRegardToCase) {
    add_song("a.wav", 1);
    add_song("b.mp3", 1);
    add_song("C.MP3", 1);
    add_song("d.Mp3", 1);
    add_song(".hidden.mp3", 1);
    add_song("e.MID", 1);
    add_song("f.wma", 1);
    // An extension that is not a music kind is skipped.
    write_file(home.music() + "/notes.txt", "not music");
    // Only the top level of the Music folder is searched, so nothing in sub/ is listed.
    write_file(home.music() + "/sub/g.mp3", wav_file(1));
    // A directory whose name ends in a music extension is not taken as a song.
    std::filesystem::create_directory(home.music() + "/folder.mp3");
    start();

    const char* expected[] = {".hidden.mp3", "b.mp3", "C.MP3", "d.Mp3", "a.wav", "e.MID", "f.wma"};
    ASSERT_EQ(ui().PlaylistView.row_count(), 7);
    for (int r = 1; r <= 7; ++r) EXPECT_EQ(cell(r, 2), music(expected[r - 1])) << r;
    // Once loading is done the caption keeps the final count even though the label is hidden.
    EXPECT_EQ(ui().LoadingLabel.caption(), cp936("正在载入音乐：7"));
    EXPECT_FALSE(ui().LoadingLabel.element_visible());
    // A zero handle shows that the loader's thread was cleared when it finished.
    EXPECT_EQ(player.g.g_loaderThread, 0);
    EXPECT_FALSE(ui().PlaylistView.layout_pending());
}

// The tag fields fill columns 3 to 5, column 6 holds the length, column 1 holds one of three note
// icons, and columns 7 and 8 hold icons 4 and 5.
TEST_F(LoaderTest, FillsEveryCellOfARow) {
    // The file is nothing but the 128-byte ID3v1 block.
    write_file(home.music() + "/tagged.mp3", id3v1_block("标题", "歌手", "专辑名"));
    add_song("plain.wav", 59);
    start();

    ListControl& list = ui().PlaylistView;
    ASSERT_EQ(list.row_count(), 2);
    // The MP3 has a tag but no audio frames: it is listed with length 00:00.
    EXPECT_EQ(cell(1, 3), cp936("标题"));
    EXPECT_EQ(cell(1, 4), cp936("歌手"));
    EXPECT_EQ(cell(1, 5), cp936("专辑名"));
    EXPECT_EQ(cell(1, 6), Text("00:00"));
    // The WAV has no tag.
    EXPECT_EQ(cell(2, 3), Text());
    EXPECT_EQ(cell(2, 4), Text());
    EXPECT_EQ(cell(2, 5), Text());
    EXPECT_EQ(cell(2, 6), Text("00:59"));
    const auto& icons = player.g.g_iconHandles;
    for (int r = 1; r <= 2; ++r) {
        const int note = list.cell_image(r, 1);
        // Any of the three note handles is accepted, because the test does not fix which one a row
        // gets.
        EXPECT_TRUE(note == icons[1] || note == icons[2] || note == icons[3]) << r;
        EXPECT_EQ(list.cell_image(r, 7), icons[4]);
        EXPECT_EQ(list.cell_image(r, 8), icons[5]);
    }
}

TEST_F(LoaderTest, LengthsComeFromTheFilesThemselves) {
    add_song("1.wav", 60);
    add_song("2.wav", 6000);
    add_song("3.wav", 0);
    // 4.wav is written with a truncated header and never registered with the media library; it is
    // still listed, with 00:00.
    write_file(home.music() + "/4.wav", "RIFF broken");
    start();
    EXPECT_EQ(cell(1, 6), Text("01:00"));
    EXPECT_EQ(cell(2, 6), Text("100:00"));
    EXPECT_EQ(cell(3, 6), Text("00:00"));
    EXPECT_EQ(cell(4, 6), Text("00:00"));
}

// Because WAV files are listed before WMA files, z.wav becomes row 1 and the current song, but no
// length text is set and the device gets neither open nor play.
TEST_F(LoaderTest, TheFirstFileBecomesTheCurrentSongWithoutPlaying) {
    add_song("z.wav", 10);
    add_song("y.wma", 10);
    start();
    EXPECT_EQ(player.g.g_currentSongPath, music("z.wav"));
    EXPECT_EQ(player.g.g_currentRow, 1);
    EXPECT_EQ(ui().NowPlayingLabel.caption(), cp936("当前播放：") + music("z.wav"));
    EXPECT_TRUE(player.g.g_currentLengthText.empty());
    EXPECT_TRUE(device().commands("open").empty());
    EXPECT_TRUE(device().commands("play").empty());
}

// Runs `action` on the window thread as soon as the loader shows this count.
class LoaderMidwayTest : public SongsTest {
protected:
    // The hook is installed after StartUp and before settle, so it sees every caption the loader
    // sets while settling. std::exchange empties action_ before calling it, so the action runs at
    // most once even if it changes the label again.
    void start_with(const char* utf8_caption, std::function<void()> action) {
        action_ = std::move(action);
        player.StartUp();
        // The target caption is converted to code page 936 once, when the hook is created, so each
        // change only needs a compare.
        ui().LoadingLabel.changed = [this, caption = cp936(utf8_caption)](Control&, Change) {
            if (ui().LoadingLabel.caption() == caption && action_) std::exchange(action_, nullptr)();
        };
        platform.settle();
    }
    std::function<void()> action_;
};

// Each visibility change is recorded as "shown" or "hidden" and every other change as the caption
// in UTF-8. The expected sequence shows the label before the first count, then one caption per
// file, and hides it last.
TEST_F(LoaderMidwayTest, TheLoadingLabelCountsWhileShown) {
    add_song("a.wav", 1);
    add_song("b.wav", 1);
    add_song("c.mid", 1);
    player.StartUp();
    std::vector<std::string> seen;
    ui().LoadingLabel.changed = [this, &seen](Control&, Change what) {
        Label& label = ui().LoadingLabel;
        seen.push_back(what == Change::Visibility ? (label.element_visible() ? "shown" : "hidden")
                                                  : utf8_from_text(label.caption()));
    };
    platform.settle();
    EXPECT_EQ(seen, (std::vector<std::string>{"shown", "正在载入音乐：1", "正在载入音乐：2", "正在载入音乐：3",
                                              "hidden"}));
}

// A drop made while the list is loading is refused with a single message box, and none of its
// paths is added, not even the valid MP3; when loading ends the list holds only the two songs
// found in the folder.
TEST_F(LoaderMidwayTest, ADropWhileLoadingIsRefusedAsAWhole) {
    add_song("a.wav", 1);
    add_song("b.wav", 1);
    write_file(home.home() + "/dropped.mp3", wav_file(1));
    start_with("正在载入音乐：1", [this] {
        const Text dropped = TempHome::text(home.home());
        // The dropped paths are sent as one text, each ending in CR LF.
        ui().WindowDropTarget.user_drop(dropped + Text("/dropped.mp3\r\n") + dropped + Text("/notes.txt\r\n") +
                                        dropped + Text("/x.wav\r\n"));
    });
    ASSERT_EQ(platform.message_boxes().size(), 1u);
    EXPECT_EQ(platform.message_boxes()[0].text, cp936("请先等待列表加载完毕"));
    ASSERT_EQ(ui().PlaylistView.row_count(), 2);
    EXPECT_EQ(cell(2, 2), music("b.wav"));
}

// When the count reaches 2, row 1 (a.wav) is deleted through its column-8 icon. Later rows must
// keep their own data: b.wav moves up to row 1 with 00:02, and c.wav, which arrives afterwards,
// becomes row 2 with 00:03 and its delete icon.
TEST_F(LoaderMidwayTest, ARowRemovedWhileLoadingLeavesTheLaterRowsWhole) {
    add_song("a.wav", 1);
    add_song("b.wav", 2);
    add_song("c.wav", 3);
    start_with("正在载入音乐：2", [this] { click_cell(1, 8); });
    ASSERT_EQ(ui().PlaylistView.row_count(), 2);
    EXPECT_EQ(cell(1, 2), music("b.wav"));
    EXPECT_EQ(cell(1, 6), Text("00:02"));
    EXPECT_EQ(cell(2, 2), music("c.wav"));
    EXPECT_EQ(cell(2, 6), Text("00:03"));
    EXPECT_EQ(ui().PlaylistView.cell_image(2, 8), player.g.g_iconHandles[5]);
}

// Row 1 starts playing at count 1. Loading still reaches 3 rows, the song keeps playing, and the
// device is opened exactly once.
TEST_F(LoaderMidwayTest, ASongStartedWhileLoadingPlaysOn) {
    add_song("a.wav", 10);
    add_song("b.wav", 10);
    add_song("c.wav", 10);
    start_with("正在载入音乐：1", [this] { double_click(1, 2); });
    EXPECT_EQ(ui().PlaylistView.row_count(), 3);
    EXPECT_EQ(device().state(), SimMediaDevice::State::Playing);
    EXPECT_EQ(device().open_path(), music("a.wav"));
    EXPECT_EQ(device().commands("open").size(), 1u);
}

// Example names: i = 3 gives 003.mp3 with 300000 padding bytes before its tag (3 is odd), i = 10
// gives 010.wav lasting 10 + 600 = 610 s, and i = 1 gives 001.wav lasting 1 s.
TEST_F(LoaderMidwayTest, ManyFilesMeasuredAtOnceArriveInTheSearchOrder) {
    // Files of very different sizes (some with a large tag to read), so that measuring
    // threads finish them out of order; rows and counts must follow the search.
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        char name[32];
        // The name is zero-padded to three digits, so its text order matches i.
        std::snprintf(name, sizeof name, "%03d.%s", i, i % 7 == 3 ? "mp3" : "wav");
        if (i % 7 == 3)
            write_file(home.music() + "/" + name, std::string(i % 2 ? 300000 : 100, 'x') + id3v1_block("t", "a", "b"));
        else
            add_song(name, i % 60 + (i % 5 == 0 ? 600 : 0));
        names.push_back(name);
    }
    // The MP3 files are listed first.
    std::stable_partition(names.begin(), names.end(), [](const std::string& n) { return n.ends_with(".mp3"); });
    player.StartUp();
    std::vector<int> counts;
    // This is the prefix's length in code page 936, so the number read after it starts at that
    // offset within the caption.
    const std::size_t prefix = static_cast<std::size_t>(cp936("正在载入音乐：").length());
    ui().LoadingLabel.changed = [this, &counts, prefix](Control&, Change what) {
        // Visibility changes are skipped, so only count captions are recorded and counts can be
        // checked as exactly 1 to 300.
        if (what != Change::Visibility) counts.push_back(std::atoi(ui().LoadingLabel.caption().c_str() + prefix));
    };
    platform.settle();
    ASSERT_EQ(ui().PlaylistView.row_count(), 300);
    for (int r = 1; r <= 300; ++r) {
        const std::string& name = names[static_cast<std::size_t>(r - 1)];
        ASSERT_EQ(cell(r, 2), music(name)) << r;
        // atoi stops at the dot, so "003.mp3" gives 3 and the file's expected length and tag can
        // be worked out again.
        const int i = std::atoi(name.c_str());
        EXPECT_EQ(cell(r, 3), i % 7 == 3 ? Text("t") : Text()) << r;
        // The MP3 files have no audio frames, so their length is 00:00 whatever their size.
        EXPECT_EQ(cell(r, 6), i % 7 == 3 ? Text("00:00") : FormatLength(i % 60 + (i % 5 == 0 ? 600 : 0))) << r;
    }
    ASSERT_EQ(counts.size(), 300u);
    for (int n = 1; n <= 300; ++n) ASSERT_EQ(counts[static_cast<std::size_t>(n - 1)], n);
    // The first row, the lowest-numbered MP3, becomes the current song.
    EXPECT_EQ(player.g.g_currentSongPath, music(names[0]));
}

// The main window is closed from inside the caption hook when the count reaches 5. The checks
// expect close_window to wait for the loader: no worker threads remain, and no row or count is
// added after the fifth.
TEST_F(LoaderMidwayTest, ClosingTheWindowStopsTheLoaderBetweenFiles) {
    for (int i = 0; i < 400; ++i) add_song("song" + std::to_string(i) + ".wav", 1);
    int rows_at_close = -1;
    start_with("正在载入音乐：5", [this, &rows_at_close] {
        platform.close_window(*player.main_window());
        rows_at_close = ui().PlaylistView.row_count();
    });
    // Closing waited for the loader: nothing of it runs or arrives afterwards.
    EXPECT_EQ(WorkerThread::running_count(), 0);
    EXPECT_EQ(rows_at_close, 5);
    EXPECT_EQ(ui().PlaylistView.row_count(), 5);
    EXPECT_EQ(ui().LoadingLabel.caption(), cp936("正在载入音乐：5"));
}

// Names from a Windows archive are GBK bytes, not UTF-8: such a file is listed under a
// path that leads back to it, shown as its characters, and read, measured, played and
// given its lyrics like any other; so is a file dropped from such a folder.
TEST_F(SongsTest, AFileWhoseNameIsNotUtf8IsListedTaggedMeasuredAndPlayed) {
    // The Music folder is pointed at through XDG_MUSIC_DIR, so the loader searches this folder
    // instead of home.music().
    const std::string folder = home.home() + "/\xD2\xF4\xC0\xD6";  // 音乐 in GBK
    home.env().set("XDG_MUSIC_DIR", folder);
    write_file(folder + "/\xB8\xE8.wav", wav_file(7) + id3v1_block("标题", "歌手", "专辑"));  // 歌
    write_file(folder + "/\xB8\xE8.lrc", "[00:00]一二\n");  // the lyric file in UTF-8
    write_file(folder + "/caf\xE9.wav", wav_file(3));  // Latin-1: not GBK either
    write_file(home.home() + "/\xB0\xA1/\xB0\xA1.wav", wav_file(4));  // 啊/啊.wav, dropped
    // The device opens what is on disk under the path it is given.
    platform.media_library().fallback = [](const Text& path) -> std::optional<int> {
        if (!std::filesystem::is_regular_file(os_path_from_text(path))) return std::nullopt;
        return media_file_length_ms(path);
    };
    start();

    // The .lrc file is not a song, so only the two WAV files are listed. The Latin-1 name keeps
    // its raw bytes after a converted folder name.
    ASSERT_EQ(ui().PlaylistView.row_count(), 2);
    EXPECT_EQ(cell(1, 2), TempHome::text(home.home() + "/音乐/") + Text("caf\xE9.wav"));
    EXPECT_EQ(cell(1, 6), Text("00:03"));
    EXPECT_EQ(cell(2, 2), TempHome::text(home.home() + "/音乐/歌.wav"));
    EXPECT_EQ(cell(2, 3), cp936("标题"));
    EXPECT_EQ(cell(2, 5), cp936("专辑"));
    EXPECT_EQ(cell(2, 6), Text("00:07"));

    double_click(2, 2);
    EXPECT_EQ(device().state(), SimMediaDevice::State::Playing);
    // The 7000 ms length comes from the file, through the fallback above.
    EXPECT_EQ(device().length_ms(), 7000);
    // After 100 ms the lyric line stamped [00:00] is shown, so the .lrc file was found next to a
    // song whose name is not UTF-8.
    platform.advance(100);
    EXPECT_EQ(ui().LyricCurrentLabel.caption(), cp936("一二"));
    double_click(1, 2);
    EXPECT_EQ(device().state(), SimMediaDevice::State::Playing);

    // Loading has finished, so this drop is accepted and becomes row 3, measured at 4 s.
    ui().WindowDropTarget.user_drop(TempHome::text(home.home() + "/啊/啊.wav"));
    ASSERT_EQ(ui().PlaylistView.row_count(), 3);
    EXPECT_EQ(cell(3, 6), Text("00:04"));
    double_click(3, 2);
    EXPECT_EQ(device().length_ms(), 4000);
}

// Both with an empty Music folder and with none at all, the list is empty, the count reads 0, no
// song is current, the row is 0, the now-playing label holds only its prefix and no loader thread
// remains. Each pass uses its own TempHome and SimPlayer rather than the fixture's player.
TEST_F(LoaderTest, NoMusicLeavesTheListEmptyAndNoCurrentSong) {
    for (bool folder_exists : {true, false}) {
        SCOPED_TRACE(folder_exists);
        TempHome other;
        if (!folder_exists) std::filesystem::remove_all(other.music());
        SimPlayer sim;
        Player& p = sim.player;
        sim.start();
        EXPECT_EQ(p.ui().PlaylistView.row_count(), 0);
        EXPECT_EQ(p.ui().LoadingLabel.caption(), cp936("正在载入音乐：0"));
        EXPECT_FALSE(p.ui().LoadingLabel.element_visible());
        EXPECT_TRUE(p.g.g_currentSongPath.empty());
        EXPECT_EQ(p.g.g_currentRow, 0);
        EXPECT_EQ(p.ui().NowPlayingLabel.caption(), cp936("当前播放："));
        EXPECT_EQ(p.g.g_loaderThread, 0);
    }
}

}  // namespace
}  // namespace mf::test
