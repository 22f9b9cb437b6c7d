// Byte-array builders for ID3 fixtures: a tag header, a frame, an ID3v1 block.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/text.h"

namespace mf::fixtures {

inline Bytes bytes(std::string_view s) { return Bytes::of(s); }

// Four bytes holding `value` 7 bits each, most significant first.
inline Bytes synchsafe(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 21 & 0x7F), static_cast<std::uint8_t>(value >> 14 & 0x7F),
            static_cast<std::uint8_t>(value >> 7 & 0x7F), static_cast<std::uint8_t>(value & 0x7F)};
}

inline Bytes big_endian(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// An ID3v2 tag: "ID3", the major version, revision 0, no flags, the body's size.
inline Bytes id3v2_tag(const Bytes& body, std::uint8_t major = 3) {
    return bytes("ID3") + Bytes{major, 0, 0} + synchsafe(static_cast<std::uint32_t>(body.length())) + body;
}

// A frame with a plain big-endian size, or a synchsafe one for version 2.4.
inline Bytes frame(std::string_view id, const Bytes& content, bool synchsafe_size = false) {
    auto n = static_cast<std::uint32_t>(content.length());
    return bytes(id) + (synchsafe_size ? synchsafe(n) : big_endian(n)) + Bytes{0, 0} + content;
}

// A 128-byte ID3v1 block; each field is cut or zero-padded to its width.
struct Id3v1Block {
    Bytes title{}, artist{}, album{}, year{}, comment{};  // comment: up to 30 bytes
    std::uint8_t genre = 0;

    Bytes build() const {
        auto field = [](const Bytes& b, int width) {
            ByteVector v = b.vector();
            v.resize(static_cast<std::size_t>(width), 0);
            return Bytes(std::move(v));
        };
        return bytes("TAG") + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) +
               field(comment, 30) + Bytes{genre};
    }
};

}  // namespace mf::fixtures
