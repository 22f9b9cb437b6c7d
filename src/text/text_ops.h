// The text and byte operations the player's logic is written against.
//
// Positions are 1-based byte positions; -1 means "not found". Text operations walk
// a text character by character in code page 936: a byte of 0x80 or more takes the
// next byte with it, so the second byte of a double-byte character never matches
// on its own.
#pragma once

#include <cstdint>
#include <vector>

#include "text/text.h"

namespace mf {

// ---- texts ----------------------------------------------------------------

inline int text_byte_length(const Text& t) { return t.length(); }

// First occurrence of `sought` that begins at a character boundary at or after
// `start` (0 or 1: from the first byte); -1 when there is none or `sought` is empty.
// `ignore_case` folds ASCII letters only.
int search_text(const Text& text, const Text& sought, int start = 1, bool ignore_case = false);
// Last occurrence of `sought` that begins at a character boundary; -1 when none.
int search_text_backward(const Text& text, const Text& sought, bool ignore_case = false);

// Up to n bytes from `start`; empty when start lies outside the text or n <= 0.
Text middle_of_text(const Text& text, int start, int n);
// The first / last n bytes; empty when n <= 0, the whole text when n exceeds it.
Text left_of_text(const Text& text, int n);
Text right_of_text(const Text& text, int n);
// `count` bytes from `start` replaced by `replacement` (count cut to the bytes present;
// a start outside 1..length+1 changes nothing).
Text replace_text_part(const Text& text, int start, int count, const Text& replacement = {});

// Reads a decimal number: leading blanks, an optional sign, digits with an optional
// fraction and exponent; full-width digits, signs and point count as their ASCII
// forms. Stops at the first byte that does not fit; no number reads as 0.
double to_real(const Text& text);
// Reads the leading integer the same way (no fraction); saturates at the int range.
int to_integer(const Text& text);
// Truncates toward zero, saturating at the int range (NaN gives 0).
int truncate_to_int(double value);
// Rounds down, but a value less than 1e-12 below a whole number counts as that number.
int round_down_to_int(double value);

// Decimal digits, no leading zeros, "-" for negative numbers.
Text format_as_text(std::int64_t value);

// The pieces between occurrences of `delimiter`. Empty pieces between adjacent
// delimiters or before a leading delimiter are kept; the text after the last
// delimiter is a piece only when not empty; the empty text gives no pieces.
std::vector<Text> split_by_delimiter(const Text& text, const Text& delimiter);
// Removes half-width (0x20) and full-width (A1 A1) spaces at both ends. A lead byte
// left alone at the very end (a character cut in half) is removed too, and the
// spaces before it stay.
Text trim_spaces(const Text& text);
// A-Z to a-z; every other byte, and every double-byte character, unchanged.
Text lowercase_ascii(const Text& text);

// ---- byte blocks ----------------------------------------------------------

inline int byte_set_length(const Bytes& b) { return b.length(); }
Bytes to_byte_set(const Text& text);

// Up to n bytes from `start`; empty when start lies outside the block or n <= 0.
Bytes middle_of_bytes(const Bytes& block, int start, int n);
Bytes left_of_bytes(const Bytes& block, int n);
Bytes right_of_bytes(const Bytes& block, int n);
// First occurrence of `sought` at or after `start`; -1 when none or `sought` is empty.
int search_bytes(const Bytes& block, const Bytes& sought, int start = 1);
// `count` bytes from `start` replaced by `replacement` (deleted when it is empty);
// count is cut to the bytes present; count <= 0 deletes nothing.
Bytes replace_bytes_part(const Bytes& block, int start, int count, const Bytes& replacement = {});
// Every occurrence of `sought` replaced by `replacement` (deleted when it is empty).
Bytes substitute_bytes(const Bytes& block, const Bytes& sought, const Bytes& replacement = {});

// The first four bytes as a little-endian signed 32-bit number, missing bytes as 0.
std::int32_t read_int32_from_bytes(const Bytes& block);
// The bytes up to the first zero byte (all of them when there is none), unconverted.
Text read_text_from_bytes(const Bytes& block);

}  // namespace mf
