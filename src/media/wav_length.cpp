// WAV length: the data chunk's bytes over the format's byte rate (sample frames over
// the sample rate for PCM). A data size past the file's end counts what is there.
// RF64 files keep sizes past 4 GiB in a "ds64" chunk; their 32-bit fields then read
// 0xFFFFFFFF.
#include "media/byte_source.h"
#include "media/media_length.h"

namespace mf::media {

int wav_length_ms(ByteSource& src) {
    if (kind_of(src.read(0, 12)) != Kind::wav) return 0;
    std::uint64_t ds64_data_size = 0, ds64_frames = 0;
    bool have_format = false;
    std::uint32_t rate = 0, byte_rate = 0, block_align = 0, fact_frames = 0;
    std::size_t at = 12;
    for (;;) {
        const ByteSpan chunk = src.read(at, 8);
        if (chunk.size() < 8) return 0;
        const std::size_t size = le32(chunk, 4);
        const std::size_t body = at + 8;
        if (matches(chunk, 0, "ds64", 4) && size >= 24) {
            const ByteSpan d = src.read(body, 24);
            ds64_data_size = le64(d, 8);
            ds64_frames = le64(d, 16);
        } else if (matches(chunk, 0, "fmt ", 4) && size >= 14) {
            const ByteSpan f = src.read(body, 14);
            have_format = f.size() == 14;
            rate = le32(f, 4);
            byte_rate = le32(f, 8);
            block_align = le16(f, 12);
        } else if (matches(chunk, 0, "fact", 4) && size >= 4) {
            fact_frames = le32(src.read(body, 4), 0);
        } else if (matches(chunk, 0, "data", 4)) {
            if (!have_format) return 0;
            const std::uint64_t declared = size == 0xFFFFFFFFu && ds64_data_size > 0 ? ds64_data_size : size;
            const std::size_t present = src.size() - body;
            const std::size_t bytes = declared < present ? static_cast<std::size_t>(declared) : present;
            const bool pcm = block_align > 0 && byte_rate == rate * block_align;
            if (pcm) return rounded_ms(static_cast<long double>(bytes / block_align), rate);
            const std::uint64_t frames = fact_frames == 0xFFFFFFFFu ? ds64_frames : fact_frames;
            if (frames > 0) return rounded_ms(static_cast<long double>(frames), rate);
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
