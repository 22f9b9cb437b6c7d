/*
 * Implements the text and byte operations over Text and Bytes. Text routines step through code
 * page 936 characters with char_width, so a match can begin only on a character boundary; byte
 * routines search the raw block with std::string_view. The number readers first turn full-width
 * ASCII forms into ASCII with fold_full_width, scan the number by hand, and for reals hand only
 * the scanned span to std::from_chars. Every function returns a new value and leaves its inputs
 * unchanged.
 */
#include "text/text_ops.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace mf {
namespace {

char fold_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool matches_at(std::string_view s, std::size_t i, std::string_view sought, bool ignore_case) {
    // Callers pass i <= s.size(), so the subtraction cannot wrap; a sought text longer than what
    // is left gives false.
    if (s.size() - i < sought.size()) return false;
    if (!ignore_case) return s.compare(i, sought.size(), sought) == 0;
    for (std::size_t k = 0; k < sought.size(); ++k)
        if (fold_ascii(s[i + k]) != fold_ascii(sought[k])) return false;
    return true;
}

// Width in bytes of the character that begins at index i.
std::size_t char_width(std::string_view s, std::size_t i) {
    // A lead byte that is the last byte counts as width 1, so the walk never steps past the end:
    // in "A\xB0" the byte at index 1 has width 1.
    return is_lead_byte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// Folds full-width ASCII forms (A3 A1 .. A3 FE in code page 936) to ASCII, for number
// reading; other bytes pass, double-byte characters kept whole.
std::string fold_full_width(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        // A3 A1 .. A3 FE map to 0x21 .. 0x7E: full-width '1' (A3 B1) gives 0xB1 - 0x80 = 0x31,
        // '1'.
        if (b == 0xA3 && i + 1 < s.size()) {
            auto t = static_cast<unsigned char>(s[i + 1]);
            if (t >= 0xA1 && t <= 0xFE) {
                out += static_cast<char>(t - 0x80);
                i += 2;
                continue;
            }
        }
        std::size_t w = char_width(s, i);
        out.append(s.substr(i, w));
        i += w;
    }
    return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

int search_text(const Text& text, const Text& sought, int start, bool ignore_case) {
    std::string_view s = text.view();
    if (sought.empty()) return -1;
    // A start of 0 or below searches from the first byte.
    std::size_t from = start <= 1 ? 0 : static_cast<std::size_t>(start - 1);
    // The walk starts at byte 0 even when `from` is later, because boundaries are only known from
    // the start: in D6 D0 61 with start 2, index 0 is skipped and the 'a' at index 2 gives 3.
    for (std::size_t i = 0; i < s.size(); i += char_width(s, i))
        if (i >= from && matches_at(s, i, sought.view(), ignore_case)) return static_cast<int>(i + 1);
    return -1;
}

int search_text_backward(const Text& text, const Text& sought, bool ignore_case) {
    std::string_view s = text.view();
    if (sought.empty()) return -1;
    int found = -1;
    // Each match overwrites the last one, so the whole text is walked and the final match wins.
    for (std::size_t i = 0; i < s.size(); i += char_width(s, i))
        if (matches_at(s, i, sought.view(), ignore_case)) found = static_cast<int>(i + 1);
    return found;
}

Text middle_of_text(const Text& text, int start, int n) {
    if (start < 1 || start > text.length() || n <= 0) return {};
    return Text(text.view().substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(n)));
}

Text left_of_text(const Text& text, int n) {
    if (n <= 0) return {};
    return Text(text.view().substr(0, static_cast<std::size_t>(n)));
}

Text right_of_text(const Text& text, int n) {
    if (n <= 0) return {};
    // When n covers the whole text, the text itself is returned.
    if (n >= text.length()) return text;
    return Text(text.view().substr(static_cast<std::size_t>(text.length() - n)));
}

Text replace_text_part(const Text& text, int start, int count, const Text& replacement) {
    // A start of length + 1 is allowed and appends the replacement.
    if (start < 1 || start > text.length() + 1) return text;
    std::string s = text.bytes();
    auto at = static_cast<std::size_t>(start - 1);
    // For "abcde", start 4 and count 10, n is cut to 2, so "de" is replaced.
    std::size_t n = count <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(count), s.size() - at);
    s.replace(at, n, replacement.bytes());
    return Text(std::move(s));
}

double to_real(const Text& text) {
    // Folding first lets full-width digits, signs and point be read as ASCII.
    std::string s = fold_full_width(text.view());
    std::size_t i = 0;
    while (i < s.size() && is_blank(s[i])) ++i;
    bool negative = false;
    // The sign is taken off before `number`, so from_chars only sees an unsigned span; the sign is
    // applied at the end.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::size_t number = i;
    std::size_t digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    }
    // A lone sign or point, with no digit, reads as 0.
    if (digits == 0) return 0.0;
    // A negative exponent is recorded so that an out-of-range result means too small (0) rather
    // than too large: "1e-999" gives 0, "1e999" gives infinity.
    bool tiny_exponent = false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t e = i + 1;
        if (e < s.size() && (s[e] == '+' || s[e] == '-')) tiny_exponent = s[e++] == '-';
        if (e < s.size() && is_digit(s[e])) {
            i = e;
            while (i < s.size() && is_digit(s[i])) ++i;
        } else {
            // An 'e' with no digit after it is left outside the span, so "2e" reads as 2 and "2e-"
            // is not taken as tiny.
            tiny_exponent = false;
        }
    }
    double value = 0.0;
    auto result = std::from_chars(s.data() + number, s.data() + i, value, std::chars_format::general);
    // from_chars leaves value unchanged when out of range, so it is set here.
    if (result.ec == std::errc::result_out_of_range)
        value = tiny_exponent ? 0.0 : std::numeric_limits<double>::infinity();
    return negative ? -value : value;
}

int to_integer(const Text& text) {
    std::string s = fold_full_width(text.view());
    std::size_t i = 0;
    while (i < s.size() && is_blank(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::int64_t value = 0;
    // Clamping each step at INT_MAX + 1 keeps the 64-bit value from overflowing, and lets
    // "-2147483648" give exactly INT_MIN; "99999999999" ends at the limit and clamps to INT_MAX.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<int>::max()} + 1;
    for (; i < s.size() && is_digit(s[i]); ++i) value = std::min(limit, value * 10 + (s[i] - '0'));
    if (negative) value = -value;
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

int truncate_to_int(double value) {
    if (std::isnan(value)) return 0;
    // Both int limits are exact in a double, so these comparisons saturate without rounding.
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

int round_down_to_int(double value) {
    double whole = std::floor(value);
    // 2.9999999999999 has floor 2 and a remainder above 1 - 1e-12, so it gives 3; NaN fails the
    // test and gives 0 in truncate_to_int.
    if (value - whole > 1.0 - 1e-12) whole += 1.0;
    return truncate_to_int(whole);
}

Text format_as_text(std::int64_t value) { return Text(std::to_string(value)); }

std::vector<Text> split_by_delimiter(const Text& text, const Text& delimiter) {
    std::vector<Text> pieces;
    std::string_view s = text.view();
    if (s.empty()) return pieces;
    // An empty delimiter gives the whole text as the only piece.
    if (delimiter.empty()) return {text};
    std::string_view d = delimiter.view();
    std::size_t piece_start = 0;
    for (std::size_t i = 0; i < s.size();) {
        // Delimiters are matched only at character boundaries: "a,,b" split by "," gives "a", ""
        // and "b".
        if (matches_at(s, i, d, false)) {
            pieces.emplace_back(s.substr(piece_start, i - piece_start));
            i += d.size();
            piece_start = i;
        } else {
            i += char_width(s, i);
        }
    }
    // Text after the last delimiter becomes a piece only when it is not empty, so "a," gives just
    // "a".
    if (piece_start < s.size()) pieces.emplace_back(s.substr(piece_start));
    return pieces;
}

Text trim_spaces(const Text& text) {
    std::string_view s = text.view();
    auto is_space = [&](std::size_t i, std::size_t w) {
        // The full-width space A1 A1 counts only when it is a whole two-byte character.
        return (w == 1 && s[i] == ' ') || (w == 2 && s[i] == '\xA1' && s[i + 1] == '\xA1');
    };
    // One walk from the first byte: character boundaries are only known that way.
    std::size_t first = 0;
    while (first < s.size() && is_space(first, char_width(s, first))) first += char_width(s, first);
    std::size_t end = first;  // after the last character that is no space
    std::size_t last = first;  // start of the last character
    // When all is space, `end` stays at `first` and the result is empty.
    for (std::size_t i = first; i < s.size(); i += char_width(s, i)) {
        last = i;
        if (!is_space(i, char_width(s, i))) end = i + char_width(s, i);
    }
    // A character cut in half at the very end goes, and the spaces before it stay.
    if (last < s.size() && last + 1 == s.size() && is_lead_byte(static_cast<unsigned char>(s[last]))) end = last;
    return Text(s.substr(first, end - first));
}

Text lowercase_ascii(const Text& text) {
    std::string s = text.bytes();
    for (std::size_t i = 0; i < s.size();) {
        // Double-byte characters are skipped whole, so a trail byte in the A-Z range, as 0x41 in
        // B0 41, is not folded.
        std::size_t w = char_width(s, i);
        if (w == 1) s[i] = fold_ascii(s[i]);
        i += w;
    }
    return Text(std::move(s));
}

Bytes to_byte_set(const Text& text) { return Bytes::of(text.view()); }

Bytes middle_of_bytes(const Bytes& block, int start, int n) {
    if (start < 1 || start > block.length() || n <= 0) return {};
    // For a block of 10 bytes, start 8 and n 5 give the last 3 bytes.
    int count = std::min(n, block.length() - start + 1);
    return Bytes(block.data() + (start - 1), static_cast<std::size_t>(count));
}

Bytes left_of_bytes(const Bytes& block, int n) {
    if (n <= 0) return {};
    return Bytes(block.data(), static_cast<std::size_t>(std::min(n, block.length())));
}

Bytes right_of_bytes(const Bytes& block, int n) {
    if (n <= 0) return {};
    int count = std::min(n, block.length());
    return Bytes(block.data() + (block.length() - count), static_cast<std::size_t>(count));
}

int search_bytes(const Bytes& block, const Bytes& sought, int start) {
    if (sought.empty()) return -1;
    // The search is over raw bytes with no character walk; a start past the end finds nothing.
    std::size_t from = start <= 1 ? 0 : static_cast<std::size_t>(start - 1);
    auto pos = block.view().find(sought.view(), from);
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos + 1);
}

Bytes replace_bytes_part(const Bytes& block, int start, int count, const Bytes& replacement) {
    if (start < 1 || start > block.length() + 1) return block;
    ByteVector v = block.vector();
    auto at = static_cast<std::size_t>(start - 1);
    std::size_t n = count <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(count), v.size() - at);
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(at), v.begin() + static_cast<std::ptrdiff_t>(at + n));
    v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), replacement.vector().begin(), replacement.vector().end());
    return Bytes(std::move(v));
}

Bytes substitute_bytes(const Bytes& block, const Bytes& sought, const Bytes& replacement) {
    if (sought.empty()) return block;
    std::string_view s = block.view(), d = sought.view();
    ByteVector out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        // Near the end, compare sees a shorter tail that never equals `sought`, so the tail is
        // copied byte by byte; matches do not overlap: "aaa" with "aa" replaces once and keeps the
        // last 'a'.
        if (s.compare(i, d.size(), d) == 0) {
            out.insert(out.end(), replacement.vector().begin(), replacement.vector().end());
            i += d.size();
        } else {
            out.push_back(static_cast<std::uint8_t>(s[i++]));
        }
    }
    return Bytes(std::move(out));
}

std::int32_t read_int32_from_bytes(const Bytes& block) {
    std::uint32_t v = 0;
    // Missing bytes read as 0 through at(): a block 01 02 gives 0x0201, 513.
    for (int k = 0; k < 4; ++k) v |= std::uint32_t{block.at(k + 1)} << (8 * k);
    return static_cast<std::int32_t>(v);
}

// The Text constructor stops at the first zero byte.
Text read_text_from_bytes(const Bytes& block) { return Text(block.view()); }

}  // namespace mf
