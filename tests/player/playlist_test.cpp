#include <filesystem>

#include "song_files.h"

namespace mf::test {
namespace {

TEST(FormatLengthTest, MinutesAndSeconds) {
    const struct {
        int seconds;
        const char* text;
    } cases[] = {{0, "00:00"},    {7, "00:07"},    {59, "00:59"},   {60, "01:00"},
                 {605, "10:05"},  {3599, "59:59"}, {3600, "60:00"}, {6000, "100:00"}};
    for (const auto& c : cases) EXPECT_EQ(FormatLength(c.seconds), Text(c.text)) << c.seconds;
}

using LoaderTest = SongsTest;

TEST_F(LoaderTest, ListsEachKindInTurnWithoutRegardToCase) {
    add_song("a.wav", 1);
    add_song("b.mp3", 1);
    add_song("C.MP3", 1);
    add_song("d.Mp3", 1);
    add_song(".hidden.mp3", 1);
    add_song("e.MID", 1);
    add_song("f.wma", 1);
    write_file(home.music() + "/notes.txt", "not music");
    write_file(home.music() + "/sub/g.mp3", wav_file(1));
    std::filesystem::create_directory(home.music() + "/folder.mp3");
    start();

    const char* expected[] = {".hidden.mp3", "b.mp3", "C.MP3", "d.Mp3", "a.wav", "e.MID", "f.wma"};
    ASSERT_EQ(ui().PlaylistView.row_count(), 7);
    for (int r = 1; r <= 7; ++r) EXPECT_EQ(cell(r, 2), music(expected[r - 1])) << r;
    EXPECT_EQ(ui().LoadingLabel.caption(), cp936("正在载入音乐：7"));
    EXPECT_FALSE(ui().LoadingLabel.element_visible());
    EXPECT_EQ(player.g.g_loaderThread, 0);
    EXPECT_FALSE(ui().PlaylistView.layout_pending());
}

TEST_F(LoaderTest, FillsEveryCellOfARow) {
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
        EXPECT_TRUE(note == icons[1] || note == icons[2] || note == icons[3]) << r;
        EXPECT_EQ(list.cell_image(r, 7), icons[4]);
        EXPECT_EQ(list.cell_image(r, 8), icons[5]);
    }
}

TEST_F(LoaderTest, LengthsComeFromTheFilesThemselves) {
    add_song("1.wav", 60);
    add_song("2.wav", 6000);
    add_song("3.wav", 0);
    write_file(home.music() + "/4.wav", "RIFF broken");
    start();
    EXPECT_EQ(cell(1, 6), Text("01:00"));
    EXPECT_EQ(cell(2, 6), Text("100:00"));
    EXPECT_EQ(cell(3, 6), Text("00:00"));
    EXPECT_EQ(cell(4, 6), Text("00:00"));
}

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
