/*
 * Tests text and byte helpers on Text that holds code page 936 bytes, where a high lead byte and
 * the byte after it form one character. Searches, splits, trims and case changes must treat such a
 * pair as one unit, even when its second byte looks like '[', '\\', ']', CR or a space. Positions
 * are 1-based and -1 means not found. Number parsing accepts full-width digits and signs, and
 * integer results are clamped to the int32 range. The byte helpers follow the same position rules
 * as the text ones.
 */
#include "text/text_ops.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/printers.h"

namespace mf {
namespace {

// Code page 936 bytes of a few characters used below.
const char* const kZhong = "\xD6\xD0";        // 中
const char* const kFullSpace = "\xA1\xA1";    // full-width space
const char* const kFullDigit0 = "\xA3\xB0";   // full-width 0

// In "\xB0[a[" the '[' at position 2 belongs to a character, so the first match is at 4. A start
// of 0 searches from the beginning, a start past the end or an empty needle gives -1, and a true
// fourth argument ignores case ("C" finds 'c' at 3).
TEST(TextSearch, StepsOverDoubleByteCharacters) {
    // 0xB0 0x5B: a double-byte character whose second byte is '['.
    Text t("\xB0[a[");
    EXPECT_EQ(search_text(t, "["), 4);
    EXPECT_EQ(search_text(t, "a"), 3);
    EXPECT_EQ(search_text(t, "[", 5), -1);
    EXPECT_EQ(search_text(t, "[", 0), 4);
    EXPECT_EQ(search_text(t, ""), -1);
    EXPECT_EQ(search_text(Text("abcABC"), "C", 1, true), 3);
    EXPECT_EQ(search_text(Text("abcABC"), "C", 4, true), 6);
    // The backward search gives the last match. In "\xB0\\x" the backslash is a second byte, so
    // nothing is found.
    EXPECT_EQ(search_text_backward(Text("a\\b\\c"), "\\"), 4);
    EXPECT_EQ(search_text_backward(Text("\xB0\\x"), "\\"), -1);
    EXPECT_EQ(search_text_backward(Text("abc"), "\\"), -1);
}

// Parts take a 1-based start and a count. A start of 0, a zero count or a start past the end gives
// empty text, and a count that runs past the end is cut off. replace_text_part with start 2 and
// count 2 removes "bc", giving "adef", and a start past the end leaves the text unchanged.
TEST(TextParts, MiddleLeftRightReplace) {
    Text t("abcdef");
    EXPECT_EQ(middle_of_text(t, 2, 3), Text("bcd"));
    EXPECT_EQ(middle_of_text(t, 5, 10), Text("ef"));
    EXPECT_EQ(middle_of_text(t, 7, 1), Text());
    EXPECT_EQ(middle_of_text(t, 0, 2), Text());
    EXPECT_EQ(middle_of_text(t, 2, 0), Text());
    EXPECT_EQ(left_of_text(t, 2), Text("ab"));
    EXPECT_EQ(left_of_text(t, 99), t);
    EXPECT_EQ(left_of_text(t, -1), Text());
    EXPECT_EQ(right_of_text(t, 2), Text("ef"));
    EXPECT_EQ(right_of_text(t, 99), t);
    EXPECT_EQ(right_of_text(t, 0), Text());
    EXPECT_EQ(replace_text_part(t, 2, 2, {}), Text("adef"));
    EXPECT_EQ(replace_text_part(t, 5, 10, Text("X")), Text("abcdX"));
    EXPECT_EQ(replace_text_part(t, 3, 0, {}), t);
    EXPECT_EQ(replace_text_part(t, 9, 1, {}), t);
}

// to_real skips leading spaces and reads the longest number prefix: "-3.5x" gives -3.5, and "1e"
// or "1e+" give 1. "inf", "nan", hex and a lone sign or point give 0. Full-width digits and minus
// count as ASCII ones, 1e999 gives infinity and 1e-999 gives 0.
TEST(TextNumbers, ToReal) {
    struct Case { std::string in; double out; };
    const Case cases[] = {
        {"", 0}, {"abc", 0}, {"12", 12}, {"9.9", 9.9}, {"1e2", 100}, {"-3.5x", -3.5},
        {"+7", 7}, {"  42", 42}, {".5", 0.5}, {"5.", 5}, {"1e", 1}, {"1e+", 1}, {"2E-1", 0.2},
        {"inf", 0}, {"nan", 0}, {"0x10", 0}, {"-", 0}, {".", 0},
        {std::string(kFullDigit0) + "\xA3\xB9", 9},   // full-width 09
        {"\xA3\xAD" "5", -5},                           // full-width minus
        {"1e999", INFINITY}, {"1e-999", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(to_real(Text(c.in)), c.out) << c.in;
}

// to_integer stops at the first non-digit, so 3.9 gives 3, and out-of-range values clamp to the
// int32 limits. truncate_to_int turns NaN into 0. round_down_to_int floors, so -0.5 gives -1, yet
// 999.9999999999995 comes out as 1000 while 28999.999999999996 stays 28999.
TEST(TextNumbers, ToIntegerAndRounding) {
    struct Case { std::string in; int out; };
    const Case cases[] = {
        {"", 0}, {"x1", 0}, {"12", 12}, {" -7z", -7}, {"3.9", 3}, {"+0005", 5},
        {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1},
        {"\xA3\xB0\xA3\xB1", 1},  // full-width 01
    };
    for (const auto& c : cases) EXPECT_EQ(to_integer(Text(c.in)), c.out) << c.in;

    EXPECT_EQ(truncate_to_int(-2.7), -2);
    EXPECT_EQ(truncate_to_int(NAN), 0);
    EXPECT_EQ(truncate_to_int(1e300), 2147483647);
    EXPECT_EQ(round_down_to_int(53999.75), 53999);
    EXPECT_EQ(round_down_to_int(28999.999999999996), 28999);
    EXPECT_EQ(round_down_to_int(999.9999999999995), 1000);
    EXPECT_EQ(round_down_to_int(-0.5), -1);
    EXPECT_EQ(format_as_text(0), Text("0"));
    EXPECT_EQ(format_as_text(-120), Text("-120"));
}

// Only the empty piece after a final delimiter is dropped. "a\r\n\r\n" still gives an empty second
// piece, "\r\n" alone gives one empty piece, and empty input gives none.
TEST(TextSplit, KeepsInnerEmptyPiecesOnly) {
    struct Case { std::string in; std::vector<std::string> out; };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"\r\na", {"", "a"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\r\n\r\n", {"a", ""}},
        {"\r\n", {""}},
        // 0xB0 0x0D is one character: its second byte is no delimiter.
        {"x\xB0\r\ny", {"x\xB0\r\ny"}},
    };
    for (const auto& c : cases) {
        std::vector<Text> expected;
        for (const auto& p : c.out) expected.emplace_back(p);
        EXPECT_EQ(split_by_delimiter(Text(c.in), Text("\r\n")), expected) << c.in;
    }
    EXPECT_EQ(split_by_delimiter(Text("a]b]c"), Text("]")).size(), 3u);
    EXPECT_EQ(split_by_delimiter(Text("\xB0]"), Text("]")).size(), 1u);
}

// Trimming removes ASCII and full-width spaces at both ends but not tabs. A lone lead byte at the
// end is dropped, and the space before it is kept.
TEST(TextTrim, SpacesFullWidthSpacesAndCutCharacters) {
    struct Case { std::string in, out; };
    const Case cases[] = {
        {"", ""},
        {"  Hello  ", "Hello"},
        {std::string(kFullSpace) + "Hi" + kFullSpace, "Hi"},
        {"\tA ", "\tA"},
        {"   ", ""},
        {std::string(kZhong) + " ", kZhong},
        {std::string(kZhong) + " \xB0", std::string(kZhong) + " "},  // cut character removed, space stays
        {"\xB0", ""},
        // B0 A1 is one character and A1 20 another: the 20 is no space here.
        {"\xB0\xA1\xA1 ", "\xB0\xA1\xA1 "},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_spaces(Text(c.in)), Text(c.out)) << c.in;
}

// In "\xB0AB" the 'A' is the second byte of a character, so only the 'B' is lowered.
TEST(TextCase, LowercaseAsciiLeavesDoubleByteCharactersWhole) {
    EXPECT_EQ(lowercase_ascii(Text(".MP3")), Text(".mp3"));
    EXPECT_EQ(lowercase_ascii(Text("\xB0" "A" "B")), Text("\xB0" "Ab"));
}

// Byte positions are also 1-based. A zero or negative count leaves the bytes unchanged, and
// substitute_bytes removes every match. read_int32_from_bytes reads little-endian and zero-fills
// short input, so {0xFF} gives 255 and a top byte of 0x80 gives INT32_MIN. read_text_from_bytes
// stops at the first zero byte.
TEST(BytesOps, PartsSearchReplaceValues) {
    Bytes b{1, 2, 3, 0, 4, 0};
    EXPECT_EQ(middle_of_bytes(b, 2, 2), (Bytes{2, 3}));
    EXPECT_EQ(middle_of_bytes(b, 6, 5), (Bytes{0}));
    EXPECT_EQ(middle_of_bytes(b, 7, 1), Bytes());
    EXPECT_EQ(left_of_bytes(b, 10), b);
    EXPECT_EQ(right_of_bytes(b, 2), (Bytes{4, 0}));
    EXPECT_EQ(right_of_bytes(b, 0), Bytes());
    EXPECT_EQ(search_bytes(b, Bytes{0}), 4);
    EXPECT_EQ(search_bytes(b, Bytes{0}, 5), 6);
    EXPECT_EQ(search_bytes(b, Bytes{9}), -1);
    EXPECT_EQ(search_bytes(b, Bytes{}), -1);
    EXPECT_EQ(replace_bytes_part(b, 1, 2), (Bytes{3, 0, 4, 0}));
    EXPECT_EQ(replace_bytes_part(b, 5, 99), (Bytes{1, 2, 3, 0}));
    EXPECT_EQ(replace_bytes_part(b, 2, 0), b);
    EXPECT_EQ(replace_bytes_part(b, 2, -3), b);
    EXPECT_EQ(substitute_bytes(b, Bytes{0}), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(read_int32_from_bytes(Bytes{0x04, 0, 0, 0}), 4);
    EXPECT_EQ(read_int32_from_bytes(Bytes{0xFF}), 255);
    EXPECT_EQ(read_int32_from_bytes(Bytes{}), 0);
    EXPECT_EQ(read_int32_from_bytes(Bytes{0, 0, 0, 0x80}), INT32_MIN);
    EXPECT_EQ(read_text_from_bytes(Bytes{'A', 'B', 0, 'C'}), Text("AB"));
    EXPECT_EQ(to_byte_set(Text("ab")), (Bytes{'a', 'b'}));
}

}  // namespace
}  // namespace mf
