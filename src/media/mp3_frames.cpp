/*
 * Decodes the four-byte MPEG audio frame header into version, layer, bitrate, sample rate, samples
 * per frame and byte size. It also searches a span for a frame that a second header confirms.
 * find_frame tries frame_header_at only at 0xFF bytes and accepts a candidate only when the header
 * at candidate plus size belongs to the same stream or the frame ends exactly at `end`. This
 * rejects sync-like bytes that occur inside audio data.
 */
#include "media/mp3_frames.h"

namespace mf::media {

namespace {

constexpr int kBitrates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // 1, I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // 1, II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // 1, III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},     // 2, I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},          // 2, II/III
};
constexpr int kRates[3] = {44100, 48000, 32000};

}  // namespace

std::optional<FrameHeader> frame_header_at(ByteSpan s, std::size_t at) {
    if (!has(s, at, 4)) return std::nullopt;
    const std::uint8_t b1 = s[at + 1], b2 = s[at + 2], b3 = s[at + 3];
    if (s[at] != 0xFF || (b1 & 0xE0) != 0xE0) return std::nullopt;
    const int version_bits = (b1 >> 3) & 3, layer_bits = (b1 >> 1) & 3;
    const int bitrate_index = b2 >> 4, rate_index = (b2 >> 2) & 3;
    if (version_bits == 1 || layer_bits == 0 || bitrate_index == 0 || bitrate_index == 15 ||
        rate_index == 3 || (b3 & 3) == 2)
        return std::nullopt;

    FrameHeader h;
    h.version = version_bits == 3 ? 1 : version_bits == 2 ? 2 : 25;
    h.layer = 4 - layer_bits;
    const int table = h.version == 1 ? h.layer - 1 : (h.layer == 1 ? 3 : 4);
    h.bitrate_kbps = kBitrates[table][bitrate_index];
    // MPEG 2 halves and MPEG 2.5 quarters the MPEG 1 rate, e.g. index 0 gives 44100, 22050 or
    // 11025 Hz.
    h.sample_rate = kRates[rate_index] / (h.version == 1 ? 1 : h.version == 2 ? 2 : 4);
    h.mono = (b3 >> 6) == 3;
    const int padding = (b2 >> 1) & 1;
    if (h.layer == 1) {
        h.samples = 384;
        h.size = static_cast<std::size_t>((12 * 1000 * h.bitrate_kbps / h.sample_rate + padding) * 4);
    } else {
        h.samples = h.layer == 3 && h.version != 1 ? 576 : 1152;
        const int factor = h.samples / 8;  // 144 or 72 bytes per kbit/s / kHz
        // Integer division truncates. For example, MPEG 1 layer III at 128 kbit/s and 44100 Hz
        // gives 144*1000*128/44100 = 417, or 418 with padding.
        h.size = static_cast<std::size_t>(factor * 1000 * h.bitrate_kbps / h.sample_rate + padding);
    }
    return h;
}

std::size_t find_frame(ByteSpan s, std::size_t from, std::size_t end, std::size_t limit) {
    // Requires from <= end <= s.size(). The scan stops after `limit` bytes or at `end`, whichever
    // comes first.
    const std::size_t stop = end - from > limit ? from + limit : end;
    for (std::size_t at = from; at < stop; ++at) {
        if (s[at] != 0xFF) continue;
        auto h = frame_header_at(s, at);
        // A frame must fit before `end` for its successor to be looked for.
        if (!h || h->size > end - at) continue;
        const std::size_t next = at + h->size;
        if (next == end) return at;
        auto n = frame_header_at(s, next);
        // The successor's four header bytes must also lie inside `end`, not merely inside the
        // span.
        if (n && same_stream(*h, *n) && next + 4 <= end) return at;
    }
    return end;
}

}  // namespace mf::media
