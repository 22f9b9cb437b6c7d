// WMA length: the ASF header's file properties, play duration less the preroll.
#include "media/byte_source.h"
#include "media/media_length.h"

namespace mf::media {

namespace {

// GUIDs as stored in the file (the first three fields little-endian).
constexpr std::uint8_t kHeaderObject[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                            0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr std::uint8_t kFileProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                              0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};

bool guid_at(ByteSpan s, std::size_t at, const std::uint8_t (&guid)[16]) {
    return matches(s, at, reinterpret_cast<const char*>(guid), 16);
}

}  // namespace

int asf_length_ms(ByteSource& src) {
    const ByteSpan header = src.read(0, 30);
    if (!guid_at(header, 0, kHeaderObject)) return 0;
    const std::uint64_t header_size = le64(header, 16);
    const std::size_t header_end = header_size < src.size() ? header_size : src.size();
    std::size_t at = 30;
    while (at + 24 <= header_end) {
        const ByteSpan object = src.read(at, 104);
        const std::uint64_t size = le64(object, 16);
        if (guid_at(object, 0, kFileProperties)) {
            if (object.size() < 104) return 0;
            const std::uint64_t play_duration = le64(object, 64);  // 100 ns units
            const std::uint64_t preroll_ms = le64(object, 80);
            const bool broadcast = (le32(object, 88) & 1) != 0;
            if (broadcast || play_duration / 10000 <= preroll_ms) return 0;
            return rounded_ms(static_cast<long double>(play_duration - preroll_ms * 10000), 10000000.0L);
        }
        if (size < 24 || size > header_end - at) return 0;
        at += size;
    }
    return 0;
}

int asf_length_ms(ByteSpan file) {
    ByteSource src(file);
    return asf_length_ms(src);
}

}  // namespace mf::media
