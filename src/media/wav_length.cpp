// WAV length: the data chunk's bytes over the format's byte rate (sample frames over
// the sample rate for PCM). A data size past the file's end counts what is there.
#include "media/byte_source.h"
#include "media/media_length.h"

namespace mf::media {

int wav_length_ms(ByteSource& src) {
    const ByteSpan riff = src.read(0, 12);
    if (!matches(riff, 0, "RIFF", 4) || !matches(riff, 8, "WAVE", 4)) return 0;
    bool have_format = false;
    std::uint32_t rate = 0, byte_rate = 0, block_align = 0, fact_frames = 0;
    std::size_t at = 12;
    for (;;) {
        const ByteSpan chunk = src.read(at, 8);
        if (chunk.size() < 8) return 0;
        const std::size_t size = le32(chunk, 4);
        const std::size_t body = at + 8;
        if (matches(chunk, 0, "fmt ", 4) && size >= 14) {
            const ByteSpan f = src.read(body, 14);
            have_format = f.size() == 14;
            rate = le32(f, 4);
            byte_rate = le32(f, 8);
            block_align = le16(f, 12);
        } else if (matches(chunk, 0, "fact", 4) && size >= 4) {
            fact_frames = le32(src.read(body, 4), 0);
        } else if (matches(chunk, 0, "data", 4)) {
            if (!have_format) return 0;
            const std::size_t present = src.size() - body;
            const std::size_t bytes = size < present ? size : present;
            const bool pcm = block_align > 0 && byte_rate == rate * block_align;
            if (pcm) return rounded_ms(static_cast<long double>(bytes / block_align), rate);
            if (fact_frames > 0) return rounded_ms(fact_frames, rate);
            return rounded_ms(bytes, byte_rate);
        }
        if (size > src.size() - body) return 0;
        at = body + size + (size & 1);
    }
}

int wav_length_ms(ByteSpan file) {
    ByteSource src(file);
    return wav_length_ms(src);
}

}  // namespace mf::media
