/*
 * Tests lyric loading and display. LyricPathFor derives the lyric path. ParseLyricFile turns a
 * lyric file in several encodings into g_lyrics lines with whole-second times and cp936 text,
 * reading at most 1 MB. The lyric timer moves the current and next labels as a song plays.
 * ParseLyricFile reads the file beside g_currentSongPath, so the parse tests set that path
 * directly and put a stale line in g_lyrics to show it is cleared. The timer tests step the
 * simulated clock in 100 ms ticks, including a clock that wraps past INT_MAX.
 */
#include <climits>
#include <filesystem>
#include <utility>
#include <vector>

#include "song_files.h"

namespace mf::test {
namespace {

// The last three bytes are replaced whatever they are: "a.flac" becomes "a.flrc", and a path of
// three bytes or fewer becomes just "lrc".
TEST(LyricPathForTest, ReplacesTheLastThreeBytes) {
    EXPECT_EQ(LyricPathFor(Text("/m/a.mp3")), Text("/m/a.lrc"));
    EXPECT_EQ(LyricPathFor(Text("/m/a.flac")), Text("/m/a.flrc"));
    EXPECT_EQ(LyricPathFor(Text("abc")), Text("lrc"));
    EXPECT_EQ(LyricPathFor(Text("ab")), Text("lrc"));
}

struct ParseCase {
    const char* name;
    std::string file;  // bytes of the lyric file
    std::vector<std::pair<int, std::string>> lines;  // time, text (bytes)
};

// Text holds code page 936 bytes, so this gives the GBK bytes of a UTF-8 literal, for writing
// fixtures and expected text.
std::string gbk(const char* utf8) { return text_from_utf8(utf8).bytes(); }

class ParseLyricFileTest : public PlayerTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(ParseLyricFileTest, ReadsTheLinesOfTheFile) {
    const ParseCase& c = GetParam();
    write_file(home.music() + "/song.mp3", "");
    write_file(home.music() + "/song.lrc", c.file);
    player.g.g_currentSongPath = TempHome::text(home.music() + "/song.mp3");
    // The stale entry must be gone afterwards, showing the table is cleared before parsing.
    player.g.g_lyrics.push_back({1, Text("left over")});
    player.ParseLyricFile();
    std::vector<std::pair<int, std::string>> got;
    // Each line is taken as whole seconds and raw bytes, so encoding conversions are compared byte
    // for byte.
    for (const LyricLine& line : player.g.g_lyrics) got.emplace_back(line.timeSeconds, line.lyricText.bytes());
    EXPECT_EQ(got, c.lines);
}

// UTF-16 with a byte-order mark, from UTF-8.
std::string utf16(const std::string& utf8, bool big_endian) {
    // The first pass decodes UTF-8 into code points and UTF-16 units; the second writes them out
    // with a byte-order mark.
    std::u16string units;
    std::u32string code_points;
    for (std::size_t i = 0; i < utf8.size();) {  // the test texts are well formed
        const auto b = static_cast<unsigned char>(utf8[i]);
        // The sequence length comes from the lead byte: below 0x80 one byte, below 0xE0 two, below
        // 0xF0 three, else four. The lead keeps only its payload bits; for n = 3 the mask is 0x3F
        // >> 2 = 0x0F.
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
        for (int k = 1; k < n; ++k) c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += static_cast<std::size_t>(n);
        // A code point beyond U+FFFF becomes a surrogate pair. For U+1F600, c - 0x10000 = 0xF600,
        // giving high 0xD800 + 0x3D = 0xD83D and low 0xDC00 + 0x200 = 0xDE00.
        if (c >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
    }
    // The mark is FE FF for big-endian and FF FE for little-endian, and each unit follows in that
    // byte order.
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : units) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

// Only the first tag sets the time, as minutes then seconds; a fraction and any third field are
// dropped. "[12]" is 720 seconds, and a huge time saturates at INT_MAX. Text after the first "]"
// is trimmed of ASCII and full-width spaces, with one trailing "]" removed. Lines with no "]" or
// no text are skipped. UTF-8 with or without a mark and UTF-16 with a mark are converted; bytes
// that are not UTF-8 count as GBK. Reading stops at the first zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseLyricFileTest,
    ::testing::Values(
        ParseCase{"Simple", "[00:12]Hello", {{12, "Hello"}}},
        ParseCase{"HundredthsDroppedSpacesTrimmed", "[01:02.75]  Hi  ", {{62, "Hi"}}},
        ParseCase{"FullWidthSpacesTrimmed", gbk("[00:04]　x y　"), {{4, "x y"}}},
        ParseCase{"OnlyTheFirstTagCounts", "[00:12][01:30]La", {{12, "[01:30]La"}}},
        ParseCase{"LaterBracketsStayInTheText", "[00:05]a]b", {{5, "a]b"}}},
        ParseCase{"ABracketEndingTheLineClosesNoPiece", "[00:05]a]\r\n[00:06]b]]\r\n[00:07]]", {{5, "a"}, {6, "b]"}}},
        ParseCase{"BlankAndTaglessLinesAreSkipped",
                  "[ti:Title]\r\n[00:12]\r\n[00:13]   \r\n\r\nno bracket\r\n[00:14]ok\r\n",
                  {{14, "ok"}}},
        ParseCase{"MinutesOnly", "[12]text", {{720, "text"}}},
        ParseCase{"NoTag", "]text", {{0, "text"}}},
        ParseCase{"SectionName", "[Chorus] la la", {{0, "la la"}}},
        ParseCase{"FurtherFieldsIgnored", "[01:02:03]x\r\n[:07]y\r\n[3:]z", {{62, "x"}, {7, "y"}, {180, "z"}}},
        ParseCase{"FullWidthDigits", gbk("[０１:０５]x"), {{65, "x"}}},
        ParseCase{"FileOrderKept", "[00:10]b\r\n[00:05]a\r\n[00:05]c", {{10, "b"}, {5, "a"}, {5, "c"}}},
        // The encodings a lyric file comes in; every text ends up in code page 936.
        ParseCase{"GbkCrLf", gbk("[00:01]你好\r\n[00:02]再见\r\n"), {{1, gbk("你好")}, {2, gbk("再见")}}},
        ParseCase{"GbkLf", gbk("[00:01]你好\n[00:02]再见\n"), {{1, gbk("你好")}, {2, gbk("再见")}}},
        ParseCase{"Ascii", "[00:01]a\n[00:02]b\r\n[00:03]c", {{1, "a"}, {2, "b"}, {3, "c"}}},
        ParseCase{"Utf8", "[00:03]你好\n[00:04]再见", {{3, gbk("你好")}, {4, gbk("再见")}}},
        ParseCase{"Utf8WithMark", "\xEF\xBB\xBF[00:03]你好\r\n[00:04]再见\r\n", {{3, gbk("你好")}, {4, gbk("再见")}}},
        ParseCase{"Utf16LittleEndian", utf16("[00:03]你好\r\n[00:04]😀再见\r\n", false),
                  {{3, gbk("你好")}, {4, gbk("😀再见")}}},
        ParseCase{"Utf16BigEndian", utf16("[00:03]你好\n[00:04]再见", true), {{3, gbk("你好")}, {4, gbk("再见")}}},
        ParseCase{"Utf16EndsAtItsFirstZero", utf16("[00:01]a\n", false) + std::string("\0\0[\0" "2\0]\0b\0", 10),
                  {{1, "a"}}},
        // D6 D0 CE C4 is GBK, and not UTF-8.
        ParseCase{"NoUtf8IsGbk", "[00:01]\xD6\xD0\xCE\xC4", {{1, "\xD6\xD0\xCE\xC4"}}},
        // A stray lead byte does not swallow the line end after it.
        ParseCase{"StrayLeadByteBeforeALineEnd", "[00:01]a\x81\r\n[00:02]b\x81\n[00:03]c",
                  {{1, "a"}, {2, "b"}, {3, "c"}}},
        ParseCase{"ZeroFirstByte", std::string("\0[00:01]a", 9), {}},
        ParseCase{"TextEndsAtTheFirstZero", std::string("[00:01]a\n\0[00:02]b", 19), {{1, "a"}}},
        ParseCase{"EmptyFile", "", {}},
        ParseCase{"HugeTimeSaturates", "[35791395:00]x", {{INT_MAX, "x"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A file beyond 1 MB is read up to 1 MB; the line cut there is left out.
TEST_F(PlayerTest, ALyricFileIsReadUpToOneMegabyte) {
    constexpr std::size_t kCap = 1 << 20;
    struct Case {
        const char* name;
        std::string line;  // repeated past the cap
        std::string expected_text;
    } cases[] = {
        {"gbk", "[00:01]" + gbk("歌词") + "\r\n", gbk("歌词")},
        // The cap falls inside a character: the file is still UTF-8.
        {"utf-8", "[00:01]一二三四五六七八九\n", gbk("一二三四五六七八九")},
    };
    write_file(home.music() + "/song.mp3", "");
    player.g.g_currentSongPath = TempHome::text(home.music() + "/song.mp3");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file;
        while (file.size() <= kCap) file += c.line;
        write_file(home.music() + "/song.lrc", file);
        player.ParseLyricFile();
        // Only whole lines within the first kCap bytes count. The GBK line is 7 + 4 + 2 = 13
        // bytes, so 1048576 / 13 = 80659 lines are kept.
        ASSERT_EQ(player.g.g_lyrics.size(), kCap / c.line.size());
        EXPECT_EQ(player.g.g_lyrics.back().lyricText, Text(c.expected_text));
    }
    // One 2 MB line of "]": nothing is shown of it.
    write_file(home.music() + "/song.lrc", "[00:01]" + std::string(2 * kCap, ']'));
    player.ParseLyricFile();
    EXPECT_TRUE(player.g.g_lyrics.empty());
    // Just below the cap, all of it counts.
    write_file(home.music() + "/song.lrc", "[00:01]" + std::string(kCap - 9, 'x') + "]]");
    player.ParseLyricFile();
    ASSERT_EQ(player.g.g_lyrics.size(), 1u);
    // The first kCap bytes are the 7-byte tag, kCap - 9 x's and both brackets. One trailing "]" is
    // removed, leaving kCap - 9 + 1 characters.
    EXPECT_EQ(player.g.g_lyrics[0].lyricText.length(), static_cast<int>(kCap - 9 + 1));
}

// A missing lyric file and a folder at its path both leave g_lyrics empty, with the stale line
// cleared.
TEST_F(PlayerTest, NoLyricFileOrAFolderInItsPlaceGivesAnEmptyTable) {
    player.g.g_currentSongPath = TempHome::text(home.music() + "/song.mp3");
    player.g.g_lyrics.push_back({1, Text("left over")});
    player.ParseLyricFile();
    EXPECT_TRUE(player.g.g_lyrics.empty());

    std::filesystem::create_directory(home.music() + "/song.lrc");
    player.g.g_lyrics.push_back({1, Text("left over")});
    player.ParseLyricFile();
    EXPECT_TRUE(player.g.g_lyrics.empty());
}

// The lyric labels at moments after a song started.
struct Shown {
    int ms;  // after the start
    const char* current;
    const char* next;
    // The timer's period is 100 while running and 0 once stopped.
    bool timer_running;
};

class LyricTimerTest : public SongsTest {
protected:
    // Starts row 1 with this lyric file and checks the labels at each moment.
    void play_and_check(const std::string& lrc, const std::vector<Shown>& moments) {
        // The songs and start-up are set up once per test; later calls only rewrite a.lrc and
        // restart row 1, so one test can play several lyric files in turn.
        if (!started_) {
            add_song("a.wav", 60);
            add_song("b.wav", 60);
            start();
            platform.advance(100);  // the start-up tick finds no lyrics
            started_ = true;
        }
        write_file(home.music() + "/a.lrc", lrc);
        // a.lrc is written before row 1 is started, so the new file is the one shown.
        double_click(1, 2);
        // Moments are measured from t0, the time row 1 was started.
        const std::int64_t t0 = platform.now_ms();
        for (const Shown& s : moments) {
            platform.advance(static_cast<int>(t0 + s.ms - platform.now_ms()));
            SCOPED_TRACE(s.ms);
            EXPECT_EQ(ui().LyricCurrentLabel.caption(), cp936(s.current));
            EXPECT_EQ(ui().LyricNextLabel.caption(), cp936(s.next));
            EXPECT_EQ(period(ui().LyricTimer), s.timer_running ? 100 : 0);
        }
    }
    bool started_ = false;
};

TEST_F(LyricTimerTest, StartUpFindsNoLyricsAndStops) {
    start();
    platform.advance(100);
    EXPECT_EQ(ui().LyricCurrentLabel.caption(), cp936("------未找到歌词------"));
    EXPECT_EQ(ui().LyricNextLabel.caption(), Text());
    EXPECT_EQ(period(ui().LyricTimer), 0);
}

// Before the first line the label shows the start marker. Each line appears on a tick at or after
// its second, with the following line beside it. One tick after the last line shows, the timer
// stops and the labels stay.
TEST_F(LyricTimerTest, LinesAppearAtTheirSeconds) {
    play_and_check("[00:03]one\r\n[00:06]two\r\n[00:10]three\r\n",
                   {{100, "------开始------", "", true},
                    {2900, "------开始------", "", true},
                    {3000, "one", "two", true},
                    {6000, "one", "two", true},
                    {6100, "two", "three", true},
                    {10000, "two", "three", true},
                    {10100, "three", "", true},
                    {10200, "three", "", false},
                    {15000, "three", "", false}});
}

// Two lines with the same second are shown on consecutive ticks, not together.
TEST_F(LyricTimerTest, EqualSecondsShowOneTickApart) {
    play_and_check("[00:03]a\r\n[00:03]b\r\n",
                   {{3000, "a", "b", true}, {3100, "b", "", true}, {3200, "b", "", false}});
}

// A line timed before the one above it never becomes current. "early" stays as the next line, and
// the timer stops one tick after "late".
TEST_F(LyricTimerTest, AFallingTimeIsPassedOver) {
    play_and_check("[00:10]late\r\n[00:05]early\r\n",
                   {{9900, "------开始------", "", true},
                    {10000, "late", "early", true},
                    {10100, "late", "early", false},
                    {12000, "late", "early", false}});
}

TEST_F(LyricTimerTest, ALineAtZeroShowsAtTheFirstTick) {
    play_and_check("[00:00]first\r\n[00:01]second\r\n", {{100, "first", "second", true}});
}

// When a stall leaves second 4 a single late tick, "two" is passed over and the label goes from
// "one" straight to "three".
TEST_F(LyricTimerTest, ALineWhoseSecondGetsOneTickIsPassedOver) {
    play_and_check("[00:03]one\r\n[00:04]two\r\n[00:05]three\r\n", {{3900, "one", "two", true}});
    platform.stall(1000);  // the window thread is busy: second 4 gets a single late tick
    platform.advance(0);
    EXPECT_EQ(ui().LyricCurrentLabel.caption(), Text("one"));
    platform.advance(100);
    EXPECT_EQ(ui().LyricCurrentLabel.caption(), Text("one"));
    platform.advance(100);
    EXPECT_EQ(ui().LyricCurrentLabel.caption(), Text("three"));
    EXPECT_EQ(ui().LyricNextLabel.caption(), Text());
}

// After switching to a song without a lyric file, the old labels stay until the next tick, which
// shows the not-found text and stops the timer.
TEST_F(LyricTimerTest, ASongWithoutLyricsAfterOneWithLyrics) {
    play_and_check("[00:00]first\r\n[00:05]second\r\n", {{100, "first", "second", true}});
    double_click(2, 2);
    EXPECT_EQ(ui().LyricCurrentLabel.caption(), Text("first"));  // until the first tick
    platform.advance(100);
    EXPECT_EQ(ui().LyricCurrentLabel.caption(), cp936("------未找到歌词------"));
    EXPECT_EQ(ui().LyricNextLabel.caption(), Text());
    EXPECT_EQ(period(ui().LyricTimer), 0);
}

// The simulated uptime starts 1500 ms below INT_MAX, so it wraps during playback. The lyric clock
// must still reach 3 seconds and show "two".
TEST(LyricClockTest, KeepsCountingAcrossAWrapOfTheUptime) {
    TempHome home;
    write_file(home.music() + "/song.wav", wav_file(60));
    write_file(home.music() + "/song.lrc", "[00:01]one\r\n[00:03]two\r\n");
    SimPlayer sim(INT_MAX - 1500);
    SimPlatform& platform = sim.platform;
    Player& player = sim.player;
    platform.media_library().add(TempHome::text(home.music() + "/song.wav"), 60000);
    sim.start();
    player.OnPlaylistRowActivated(1, 2);
    platform.advance(1000);
    EXPECT_EQ(player.ui().LyricCurrentLabel.caption(), Text("one"));
    platform.advance(2100);  // the uptime has wrapped past INT_MAX meanwhile
    EXPECT_EQ(player.ui().LyricCurrentLabel.caption(), Text("two"));
    EXPECT_EQ(player.g.g_lyricClockSeconds, 3);
}

}  // namespace
}  // namespace mf::test
