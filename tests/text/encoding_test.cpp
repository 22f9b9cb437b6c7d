#include "text/encoding.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace mf
