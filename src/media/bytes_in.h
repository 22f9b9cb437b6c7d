// Bounds-checked reads of numbers from a byte span: outside the span they read 0,
// so a reader of damaged files never touches memory it was not given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace mf::media {

using ByteSpan = std::span<const std::uint8_t>;

inline bool has(ByteSpan s, std::size_t at, std::size_t n) {
    return at <= s.size() && n <= s.size() - at;
}
inline std::uint8_t u8(ByteSpan s, std::size_t at) { return at < s.size() ? s[at] : 0; }
inline std::uint32_t be16(ByteSpan s, std::size_t at) {
    return has(s, at, 2) ? (std::uint32_t{s[at]} << 8) | s[at + 1] : 0;
}
inline std::uint32_t be24(ByteSpan s, std::size_t at) {
    return has(s, at, 3) ? (std::uint32_t{s[at]} << 16) | (std::uint32_t{s[at + 1]} << 8) | s[at + 2] : 0;
}
inline std::uint32_t be32(ByteSpan s, std::size_t at) {
    return has(s, at, 4) ? (be16(s, at) << 16) | be16(s, at + 2) : 0;
}
inline std::uint32_t le16(ByteSpan s, std::size_t at) {
    return has(s, at, 2) ? std::uint32_t{s[at]} | (std::uint32_t{s[at + 1]} << 8) : 0;
}
inline std::uint32_t le32(ByteSpan s, std::size_t at) {
    return has(s, at, 4) ? le16(s, at) | (le16(s, at + 2) << 16) : 0;
}
inline std::uint64_t le64(ByteSpan s, std::size_t at) {
    return has(s, at, 8) ? le32(s, at) | (std::uint64_t{le32(s, at + 4)} << 32) : 0;
}
// True when the span holds exactly these bytes at `at`.
inline bool matches(ByteSpan s, std::size_t at, const char* tag, std::size_t n) {
    if (!has(s, at, n)) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (s[at + i] != static_cast<std::uint8_t>(tag[i])) return false;
    return true;
}

// Milliseconds from a count of units per second, rounded to the nearest; saturates.
inline int rounded_ms(long double units, long double units_per_second) {
    if (!(units > 0) || !(units_per_second > 0)) return 0;
    long double ms = units * 1000.0L / units_per_second + 0.5L;
    return ms >= 2147483647.0L ? 2147483647 : static_cast<int>(ms);
}

}  // namespace mf::media
