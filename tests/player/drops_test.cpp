/*
 * Tests dropping paths onto the window's drop target: which names become playlist rows and which
 * raise an unsupported-format message box, and in what order. DropTest builds drop text as CR LF
 * separated paths under the temporary home. The checks read the PlaylistView cells and the
 * simulated platform's message boxes. A drop never makes a song current, so playing needs a
 * double-click. The drop hint label blinks and then hides on its timer.
 */
#include "song_files.h"

namespace mf::test {
namespace {

class DropTest : public SongsTest {
protected:
    // Paths under the home folder; each followed by CR LF, as a drop of several files.
    Text dropped(std::initializer_list<const char*> names) {
        Text out;
        for (const char* name : names) out += path(name) + Text("\r\n");
        return out;
    }
    // Paths go through TempHome::text so they compare equal to the text the player writes into the
    // cells.
    Text path(const char* name) { return TempHome::text(home.home() + "/" + name); }
    void drop(const Text& text) { ui().WindowDropTarget.user_drop(text); }
    // The expected box text for a refused name: the cp936 message, CR LF, then the full path.
    Text unsupported(const char* name) { return cp936("不支持的音乐文件格式：") + Text("\r\n") + path(name); }
};

TEST_F(DropTest, ACapitalisedMp3GetsARowDrawnAtOnce) {
    write_file(home.home() + "/Song.MP3", id3v1_block("题", "人", "集"));
    start();
    drop(path("Song.MP3"));  // a single path has no line end
    ASSERT_EQ(ui().PlaylistView.row_count(), 1);
    EXPECT_EQ(cell(1, 2), path("Song.MP3"));
    EXPECT_EQ(cell(1, 3), cp936("题"));
    EXPECT_EQ(cell(1, 6), Text("00:00"));
    EXPECT_FALSE(ui().PlaylistView.layout_pending());
    EXPECT_TRUE(platform.message_boxes().empty());
    // Dropping does not make a current song.
    EXPECT_TRUE(player.g.g_currentSongPath.empty());
    EXPECT_EQ(player.g.g_currentRow, 0);
    EXPECT_EQ(ui().NowPlayingLabel.caption(), cp936("当前播放："));
}

TEST_F(DropTest, UnsupportedFilesAreNamedInOrderBetweenTheRows) {
    // one.mp3 holds 3 seconds of WAV data and two.wma is empty. Names are accepted by extension,
    // not by content, and the length column comes from the data (00:03).
    write_file(home.home() + "/one.mp3", wav_file(3));
    write_file(home.home() + "/two.wma", "");
    start();
    std::vector<int> rows_at_box;
    // Records the row count at each message box, to show the boxes are raised during the drop,
    // between rows, not after it.
    platform.on_message_box = [&](const SimPlatform::Box&) { rows_at_box.push_back(ui().PlaylistView.row_count()); };
    // "d.mp3 " with its trailing space is refused along with .txt, .flac, .ogg and .mpeg.
    drop(dropped({"one.mp3", "notes.txt", "two.wma", "a.flac", "b.ogg", "c.mpeg", "d.mp3 ", "one.mp3"}));

    ASSERT_EQ(ui().PlaylistView.row_count(), 3);
    EXPECT_EQ(cell(1, 2), path("one.mp3"));
    EXPECT_EQ(cell(1, 6), Text("00:03"));
    EXPECT_EQ(cell(2, 2), path("two.wma"));
    EXPECT_EQ(cell(3, 2), path("one.mp3"));  // dropped twice, listed twice
    const char* refused[] = {"notes.txt", "a.flac", "b.ogg", "c.mpeg", "d.mp3 "};
    ASSERT_EQ(platform.message_boxes().size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(platform.message_boxes()[i].text, unsupported(refused[i]));
        EXPECT_EQ(platform.message_boxes()[i].title, cp936("提示"));
    }
    // Worked order: one.mp3 makes row 1, then notes.txt's box sees 1. two.wma makes row 2, then
    // the next four boxes each see 2. The second one.mp3 becomes row 3 after all boxes.
    EXPECT_EQ(rows_at_box, (std::vector<int>{1, 2, 2, 2, 2}));
}

TEST_F(DropTest, FoldersAreJudgedByTheirNamesAlone) {
    std::filesystem::create_directories(home.home() + "/album.wav");
    std::filesystem::create_directories(home.home() + "/album");
    start();
    drop(dropped({"album.wav", "album", "missing.mid"}));
    ASSERT_EQ(ui().PlaylistView.row_count(), 2);
    EXPECT_EQ(cell(1, 2), path("album.wav"));
    EXPECT_EQ(cell(1, 3), Text());
    EXPECT_EQ(cell(1, 6), Text("00:00"));
    EXPECT_EQ(cell(2, 2), path("missing.mid"));
    ASSERT_EQ(platform.message_boxes().size(), 1u);
    EXPECT_EQ(platform.message_boxes()[0].text, unsupported("album"));
}

TEST_F(DropTest, AnEmptyDropDoesNothing) {
    start();
    drop(Text());
    EXPECT_EQ(ui().PlaylistView.row_count(), 0);
    EXPECT_TRUE(platform.message_boxes().empty());
}

// With no current row, play/pause sends no open command; only the double-click on the row opens
// and plays it.
TEST_F(DropTest, DroppedRowsNeedADoubleClickWhenNoSongIsCurrent) {
    write_file(home.home() + "/one.mp3", wav_file(3));
    platform.media_library().add(path("one.mp3"), 3000);
    start();
    drop(path("one.mp3"));
    click_play_pause();
    EXPECT_TRUE(device().commands("open").empty());
    double_click(1, 2);
    EXPECT_EQ(device().open_path(), path("one.mp3"));
    EXPECT_EQ(device().state(), SimMediaDevice::State::Playing);
}

// The hint toggles every 100 ms from 0 to 1000 ms, hidden five times. It then stays visible until
// 11000 ms, when it hides and its timer stops.
TEST_F(PlayerTest, TheDropHintBlinksFiveTimesThenHides) {
    start();
    const struct {
        int ms;
        bool visible;
    } moments[] = {{0, true},     {100, false}, {200, true},    {300, false},   {400, true},
                   {500, false},  {600, true},  {700, false},   {800, true},    {900, false},
                   {1000, true},  {5000, true}, {10900, true},  {11000, false}, {60000, false}};
    for (const auto& m : moments) {
        // advance takes a delta, so each moment is reached from the current simulated time.
        platform.advance(static_cast<int>(m.ms - platform.now_ms()));
        EXPECT_EQ(ui().DropHintLabel.element_visible(), m.visible) << m.ms;
    }
    EXPECT_EQ(platform.running_period(ui().DropHintTimer), 0);
}

}  // namespace
}  // namespace mf::test
