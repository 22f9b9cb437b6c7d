// WMA length: the ASF header's file properties, play duration less the preroll. A
// file cut short is measured to the end of the last whole packet it still holds,
// as decoders play it; a file whose audio the device cannot decode measures 0.
#include <algorithm>

#include "media/byte_source.h"
#include "media/media_length.h"

namespace mf::media {

namespace {

// GUIDs as stored in the file (the first three fields little-endian).
using Guid = std::uint8_t[16];
constexpr Guid kHeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kDataObject = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                              0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kFileProperties = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                  0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kStreamProperties = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                    0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kAudioMedia = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                              0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
// Protected content: no decoder of ours plays it.
constexpr Guid kContentEncryption = {0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11,
                                     0xB4, 0xB7, 0x00, 0xC0, 0x4F, 0xB4, 0xBD, 0x84};
constexpr Guid kExtendedContentEncryption = {0x14, 0xE6, 0x8A, 0x29, 0x22, 0x26, 0x17, 0x4C,
                                             0xB9, 0x35, 0xDA, 0xE0, 0x7E, 0xE9, 0x28, 0x9C};

// Audio codecs (WAVEFORMATEX tags) that the device's decoders play.
constexpr std::uint16_t kPlayableCodecs[] = {
    0x0001, 0x0002, 0x0003, 0x0006, 0x0007, 0x000A, 0x0011, 0x0031, 0x0045, 0x0050,
    0x0055, 0x00FF, 0x0160, 0x0161, 0x0162, 0x0163, 0x1610, 0x2000,
};

constexpr std::size_t kLargestStreamProperties = 4096;
constexpr std::uint64_t kPacketsLookedAt = 8;

bool guid_at(ByteSpan s, std::size_t at, const Guid& guid) {
    return matches(s, at, reinterpret_cast<const char*>(guid), 16);
}

struct AsfHeader {
    bool have_properties = false;
    std::uint64_t packets = 0;
    std::uint64_t play_duration = 0;  // 100 ns units
    std::uint64_t preroll_ms = 0;
    bool broadcast = false;
    std::uint32_t packet_size = 0;  // 0 when packets vary in size
    std::uint32_t smallest_packet = 0;
    bool audio = false;             // a stream the device can play
    bool protected_content = false;
    int audio_stream = 0;
    std::uint32_t audio_bytes_per_second = 0;
};

void read_stream_properties(ByteSpan s, AsfHeader& out) {
    // Type GUID at 24, then the type-specific data (a WAVEFORMATEX for audio) at 78.
    if (!guid_at(s, 24, kAudioMedia) || out.audio) return;
    const std::uint32_t format_size = le32(s, 64);
    if (format_size < 14 || !has(s, 78, 14)) return;
    const std::uint16_t codec = static_cast<std::uint16_t>(le16(s, 78));
    if (std::find(std::begin(kPlayableCodecs), std::end(kPlayableCodecs), codec) == std::end(kPlayableCodecs)) return;
    out.audio = true;
    out.audio_stream = static_cast<int>(le16(s, 72) & 0x7F);
    out.audio_bytes_per_second = le32(s, 78 + 8);
}

bool read_header(ByteSource& src, std::uint64_t header_end, AsfHeader& out) {
    std::size_t at = 30;
    while (at + 24 <= header_end) {
        const ByteSpan head = src.read(at, 24);
        const std::uint64_t size = le64(head, 16);
        if (size < 24 || size > header_end - at) return false;
        if (guid_at(head, 0, kFileProperties)) {
            const ByteSpan p = src.read(at, 104);
            if (p.size() < 104) return false;
            out.have_properties = true;
            out.packets = le64(p, 56);
            out.play_duration = le64(p, 64);
            out.preroll_ms = le64(p, 80);
            out.broadcast = (le32(p, 88) & 1) != 0;
            out.packet_size = le32(p, 92) == le32(p, 96) ? le32(p, 92) : 0;
            out.smallest_packet = le32(p, 92);
        } else if (guid_at(head, 0, kStreamProperties)) {
            read_stream_properties(src.read(at, std::min<std::size_t>(size, kLargestStreamProperties)), out);
        } else if (guid_at(head, 0, kContentEncryption) || guid_at(head, 0, kExtendedContentEncryption)) {
            out.protected_content = true;
        }
        at += size;
    }
    return out.have_properties;
}

// A field of 0, 1, 2 or 4 bytes, as a packet's flags give its length type.
struct FieldReader {
    ByteSpan s;
    std::size_t at;
    bool ok = true;
    std::uint32_t field(unsigned type) {
        static constexpr std::size_t kSize[4] = {0, 1, 2, 4};
        const std::size_t n = kSize[type & 3];
        if (!has(s, at, n)) ok = false;
        const std::uint32_t v = n == 1 ? u8(s, at) : n == 2 ? le16(s, at) : n == 4 ? le32(s, at) : 0;
        at += n;
        return v;
    }
};

// The end, in ms of presentation time, of the last audio object that the packet holds
// whole (or whose last piece it holds); 0 when it tells none.
std::uint64_t audio_end_in_packet(ByteSpan p, const AsfHeader& h) {
    FieldReader r{p, 0};
    if (u8(p, 0) & 0x80) r.at = 1 + (u8(p, 0) & 0x0F);  // error correction data
    const unsigned length_flags = r.field(1), property_flags = r.field(1);
    r.field(length_flags >> 5);  // packet length
    r.field(length_flags >> 1);  // sequence
    const std::uint32_t padding = r.field(length_flags >> 3);
    r.field(3), r.field(2);  // send time, duration
    const bool multiple = length_flags & 1;
    const unsigned payload_flags = multiple ? r.field(1) : 0;
    const unsigned payloads = multiple ? (payload_flags & 0x3F) : 1;
    std::uint64_t end = 0;
    for (unsigned i = 0; i < payloads && r.ok; ++i) {
        const int stream = r.field(1) & 0x7F;
        r.field(property_flags >> 4);  // media object number
        const std::uint32_t offset = r.field(property_flags >> 2);
        const std::uint32_t replicated = r.field(property_flags);
        if (replicated < 8) return 0;  // compressed payloads: no object sizes to go by
        const std::uint32_t object_size = le32(p, r.at), presentation_ms = le32(p, r.at + 4);
        r.at += replicated;
        const std::size_t length = multiple ? r.field(payload_flags >> 6)
                                   : p.size() - std::min<std::size_t>(p.size(), r.at + padding);
        if (!r.ok || !has(p, r.at, length)) return 0;
        r.at += length;
        if (stream == h.audio_stream && offset + length >= object_size && h.audio_bytes_per_second > 0)
            end = std::max<std::uint64_t>(end, presentation_ms + object_size * 1000ull / h.audio_bytes_per_second);
    }
    return end;
}

}  // namespace

int asf_length_ms(ByteSource& src) {
    const ByteSpan top = src.read(0, 30);
    if (!guid_at(top, 0, kHeaderObject)) return 0;
    const std::uint64_t header_size = le64(top, 16);
    const std::uint64_t header_end = std::min<std::uint64_t>(header_size, src.size());
    AsfHeader h;
    if (!read_header(src, header_end, h) || h.broadcast || !h.audio || h.protected_content) return 0;
    if (h.play_duration / 10000 <= h.preroll_ms) return 0;
    const std::uint64_t whole = h.play_duration - h.preroll_ms * 10000;  // 100 ns units

    // Packets start after the data object's own 50 bytes; the object counts them.
    const ByteSpan data = src.read(header_end, 50);
    if (header_end < header_size || data.size() < 50 || !guid_at(data, 0, kDataObject)) return 0;
    // Some writers leave the data object's count 0; the file properties tell it too.
    const std::uint64_t packets = le64(data, 40) ? le64(data, 40) : h.packets;
    const std::size_t first = header_end + 50;
    // Cut before its first whole packet, a file has nothing to play whatever its header
    // says (and the device does not open it).
    const std::size_t packet_bytes = src.size() - first;
    if (packet_bytes < std::max<std::uint32_t>(h.smallest_packet, 1)) return 0;
    if (h.packet_size == 0 || packets == 0) return rounded_ms(static_cast<long double>(whole), 10000000.0L);
    const std::uint64_t present = packet_bytes / h.packet_size;
    if (present >= packets) return rounded_ms(static_cast<long double>(whole), 10000000.0L);

    // Cut short: as far as the last whole packet that ends an audio object (objects
    // may span packets: look a few back), else the share of packets present.
    for (std::uint64_t k = present; k-- > 0 && present - k <= kPacketsLookedAt;) {
        const std::uint64_t end_ms = audio_end_in_packet(src.read(first + k * h.packet_size, h.packet_size), h);
        if (end_ms > 0) {
            const long double played = end_ms > h.preroll_ms ? (end_ms - h.preroll_ms) * 10000.0L : 0;
            return rounded_ms(std::min<long double>(played, whole), 10000000.0L);
        }
    }
    return rounded_ms(static_cast<long double>(whole) * present / packets, 10000000.0L);
}

int asf_length_ms(ByteSpan file) {
    ByteSource src(file);
    return asf_length_ms(src);
}

}  // namespace mf::media
