#include "text/encoding.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/printers.h"

namespace mf {
namespace {

TEST(Encoding, RoundTripsThroughGb18030) {
    // 中 is D6 D0 in code page 936; an emoji exists only in GB18030's four-byte range.
    EXPECT_EQ(text_from_utf8("\xE4\xB8\xAD"), Text("\xD6\xD0"));
    EXPECT_EQ(utf8_from_text(Text("\xD6\xD0")), "\xE4\xB8\xAD");
    const std::string names[] = {"/home/u/Music/a.mp3", "\xE9\x9F\xB3\xE4\xB9\x90.mp3",
                                 "\xF0\x9F\x8E\xB5 song.wav", "caf\xC3\xA9"};
    for (const auto& n : names) EXPECT_EQ(utf8_from_text(text_from_utf8(n)), n);
}

TEST(Encoding, BadInputBecomesQuestionMarks) {
    EXPECT_EQ(text_from_utf8("a\xFF" "b"), Text("a?b"));
    EXPECT_EQ(utf8_from_text(Text("a\xFF")), "a?");
    EXPECT_EQ(text_from_code_points(U"\x4E2D" "A"), Text("\xD6\xD0" "A"));
    EXPECT_EQ(text_from_code_points(std::u32string(1, char32_t{0xD800})), Text("?"));
    EXPECT_EQ(text_from_code_points(U"ab"), Text("ab"));
}

TEST(Encoding, WellFormedUtf8) {
    const struct {
        const char* bytes;
        bool utf8;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"\xE4\xB8\xAD\xF0\x9F\x8E\xB5", true},
        {"\xD6\xD0\xCE\xC4", false},        // GBK
        {"\xE4\xB8", false},                // cut at the end
        {"\xC0\xAF", false},                // overlong "/"
        {"\xED\xA0\x80", false},            // a surrogate
        {"\xF4\x90\x80\x80", false},        // beyond U+10FFFF
        {"caf\xE9", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_utf8(c.bytes), c.utf8) << c.bytes;
}

TEST(Encoding, FileNamesInUtf8BecomeCharactersOthersKeepTheirBytes) {
    EXPECT_EQ(text_from_os_path("/m/\xE6\xAD\x8C.mp3"), Text("/m/\xB8\xE8.mp3"));  // 歌 in UTF-8
    EXPECT_EQ(text_from_os_path("/m/\xB8\xE8.mp3"), Text("/m/\xB8\xE8.mp3"));      // 歌 in GBK
    EXPECT_EQ(text_from_os_path("/m/caf\xE9.mp3"), Text("/m/caf\xE9.mp3"));
    // With nothing on disk, the way back writes UTF-8 where it can.
    EXPECT_EQ(os_path_from_text(Text("/no/such/\xB8\xE8.mp3")), "/no/such/\xE6\xAD\x8C.mp3");
    EXPECT_EQ(os_path_from_text(Text("/no/such/caf\xE9.mp3")), "/no/such/caf\xE9.mp3");
}

// A folder in both spellings, as an archive unpacked once by a tool that converts
// names and once by one that does not: each file is found again from its Text.
class SpellingsOnDisk : public ::testing::Test {
protected:
    SpellingsOnDisk() { std::filesystem::create_directories(root); }
    ~SpellingsOnDisk() override { std::filesystem::remove_all(root); }

    static std::string gbk(const char* utf8) { return text_from_utf8(utf8).bytes(); }
    void make(const std::string& relative) {
        std::filesystem::create_directories(std::filesystem::path(root + "/" + relative).parent_path());
        std::ofstream(root + "/" + relative) << "x";
    }

    const std::string root =
        (std::filesystem::temp_directory_path() / ("mf-spellings-" + std::to_string(::getpid()))).string();
};

TEST_F(SpellingsOnDisk, EveryListedFileLeadsBackToItself) {
    const std::string u = "音乐", g = gbk("音乐");
    make(u + "/utf8-only.mp3");
    make(u + "/" + gbk("歌") + ".mp3");
    make(g + "/gbk-only.mp3");
    make(g + "/歌手.mp3");
    make(g + "/" + gbk("歌手") + "/" + gbk("专辑") + ".mp3");
    std::filesystem::create_directories(root + "/" + u + "/歌手");  // leads nowhere
    make(g + "/歌手/" + gbk("专辑") + "/a.mp3");
    // Both spellings at every level, the file at the bottom of the bytes only.
    std::string deep = "deep";
    for (int level = 0; level < 6; ++level) {
        std::filesystem::create_directories(root + "/" + deep + "/专辑");
        deep += "/" + gbk("专辑");
    }
    make(deep + "/b.mp3");

    int files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        ++files;
        const std::string real = e.path().string();
        EXPECT_EQ(os_path_from_text(text_from_os_path(real)), real);
        // As the player puts it together: the folder's Text and each name's.
        std::string by_parts;
        for (const auto& part : std::filesystem::relative(e.path(), root))
            by_parts += "/" + text_from_os_path(part.string()).bytes();
        EXPECT_EQ(os_path_from_text(Text(root + by_parts)), real);
    }
    EXPECT_EQ(files, 7);
}

TEST_F(SpellingsOnDisk, WhereBothOrNeitherLeadOnUtf8Wins) {
    const std::string u = "音乐", g = gbk("音乐");
    make(u + "/both.mp3");
    make(g + "/both.mp3");
    make(gbk("专辑") + "/a.mp3");
    const struct {
        const char* path;  // under the root, in UTF-8
        std::string expected;
    } cases[] = {
        {"音乐/both.mp3", u + "/both.mp3"},
        {"音乐/missing.mp3", u + "/missing.mp3"},
        {"专辑/歌.mp3", gbk("专辑") + "/歌.mp3"},
        {"专辑/歌/a.mp3", gbk("专辑") + "/歌/a.mp3"},
        {"missing/歌/a.mp3", "missing/歌/a.mp3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os_path_from_text(text_from_utf8(root + "/" + c.path)), root + "/" + c.expected) << c.path;
}

TEST(Encoding, Utf16BothByteOrdersAndSurrogatePairs) {
    // 中 and U+1F3B5, then a lone high surrogate and an odd last byte.
    EXPECT_EQ(text_from_utf16(std::string_view("\x2D\x4E\x3C\xD8\xB5\xDF", 6), false),
              text_from_utf8("\xE4\xB8\xAD\xF0\x9F\x8E\xB5"));
    EXPECT_EQ(text_from_utf16(std::string_view("\x4E\x2D\xFE\xFF\x00\x41\xD8\x00\x42", 9), true),
              Text("\xD6\xD0" "A?"));
}

}  // namespace
}  // namespace mf
