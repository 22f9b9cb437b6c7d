// WAV length: the data chunk's bytes over the format's byte rate (sample frames over
// the sample rate for PCM). A data size past the file's end counts what is there.
#include "media/media_length.h"
#include "media/bytes_in.h"

namespace mf::media {

int wav_length_ms(ByteSpan s) {
    if (!matches(s, 0, "RIFF", 4) || !matches(s, 8, "WAVE", 4)) return 0;
    bool have_format = false;
    std::uint32_t rate = 0, byte_rate = 0, block_align = 0, fact_frames = 0;
    std::size_t at = 12;
    while (has(s, at, 8)) {
        const std::size_t size = le32(s, at + 4);
        const std::size_t body = at + 8;
        if (matches(s, at, "fmt ", 4) && size >= 14) {
            have_format = true;
            rate = le32(s, body + 4);
            byte_rate = le32(s, body + 8);
            block_align = le16(s, body + 12);
        } else if (matches(s, at, "fact", 4) && size >= 4) {
            fact_frames = le32(s, body);
        } else if (matches(s, at, "data", 4)) {
            if (!have_format) return 0;
            const std::size_t present = s.size() - body;
            const std::size_t bytes = size < present ? size : present;
            const bool pcm = block_align > 0 && byte_rate == rate * block_align;
            if (pcm) return rounded_ms(static_cast<long double>(bytes / block_align), rate);
            if (fact_frames > 0) return rounded_ms(fact_frames, rate);
            return rounded_ms(bytes, byte_rate);
        }
        if (size > s.size() - body) return 0;
        at = body + size + (size & 1);
    }
    return 0;
}

}  // namespace mf::media
