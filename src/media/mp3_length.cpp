// MP3 length: the frame count of a Xing/Info (with LAME's gapless trim) or VBRI
// header; else, when the stream keeps one bitrate, its bytes over that bitrate; else
// the frames counted one by one.
#include "media/byte_source.h"
#include "media/media_length.h"
#include "media/mp3_frames.h"

namespace mf::media {

namespace {

constexpr std::size_t kSyncSearch = 128 * 1024;  // junk allowed before the first frame
constexpr std::size_t kResyncSearch = 8 * 1024;
constexpr std::size_t kWindow = 64 * 1024;
constexpr std::size_t kFirstWindow = 1024;
constexpr std::size_t kLargestFrame = 2881;  // layer II, 160 kbit/s at 8 kHz, padded
constexpr std::size_t kFrameAndNext = kLargestFrame + 4;
constexpr int kBitrateProbes = 16;
constexpr long long kDecoderDelay = 529;  // samples every layer III decoder adds in front

std::size_t syncsafe28(ByteSpan s, std::size_t at) {
    return (std::size_t{u8(s, at) & 0x7Fu} << 21) | (std::size_t{u8(s, at + 1) & 0x7Fu} << 14) |
           (std::size_t{u8(s, at + 2) & 0x7Fu} << 7) | (u8(s, at + 3) & 0x7Fu);
}

// Where the audio starts: after every ID3v2 tag at the front.
std::size_t after_id3v2(ByteSource& src) {
    std::size_t at = 0;
    for (;;) {
        const ByteSpan h = src.read(at, 10);
        if (h.size() < 10 || !matches(h, 0, "ID3", 3)) return at;
        const std::size_t size = syncsafe28(h, 6);
        const bool footer = (h[5] & 0x10) != 0;
        at += 10 + size + (footer ? 10 : 0);
        if (at >= src.size()) return src.size();
    }
}

// Where the tag that ends exactly at `end` begins (no earlier than `begin`), or `end`
// when no tag ends there. Each kind is checked by its own marks at both ends, so the
// tail of the audio is never taken for a tag.
std::size_t end_tag_start(ByteSource& src, std::size_t begin, std::size_t end) {
    const std::size_t room = end - begin;
    if (room >= 20) {  // an ID3v2 tag appended with its "3DI" footer
        const ByteSpan f = src.read(end - 10, 10);
        const std::size_t total = syncsafe28(f, 6) + 20;
        const std::uint8_t version = u8(f, 3);
        if (matches(f, 0, "3DI", 3) && total <= room) {
            const ByteSpan h = src.read(end - total, 10);
            if (matches(h, 0, "ID3", 3) && u8(h, 3) == version && (u8(h, 5) & 0x10)) return end - total;
        }
    }
    if (room >= 32) {  // APE (v1 or v2): footer, items, and a header when the flags say so
        const ByteSpan f = src.read(end - 32, 32);
        const std::size_t size = le32(f, 12);
        const std::size_t total = size + ((le32(f, 20) & 0x80000000u) ? 32 : 0);
        if (matches(f, 0, "APETAGEX", 8) && size >= 32 && total <= room) return end - total;
    }
    if (room >= 15 + 11) {  // Lyrics3 v2: "LYRICSBEGIN" ... six-digit size, "LYRICS200"
        const ByteSpan f = src.read(end - 15, 15);
        std::size_t size = 0;
        bool digits = matches(f, 6, "LYRICS200", 9);
        for (std::size_t i = 0; digits && i < 6; ++i) {
            digits = f[i] >= '0' && f[i] <= '9';
            size = size * 10 + (f[i] - '0');
        }
        if (digits && size >= 11 && size + 15 <= room && matches(src.read(end - size - 15, 11), 0, "LYRICSBEGIN", 11))
            return end - size - 15;
    }
    if (room >= 20 && matches(src.read(end - 9, 9), 0, "LYRICSEND", 9)) {  // Lyrics3 v1: up to 5100 bytes
        const std::size_t span = std::min<std::size_t>(room, 11 + 5100 + 9);
        const ByteSpan t = src.read(end - span, span);
        for (std::size_t at = t.size() == span ? span - 20 + 1 : 0; at-- > 0;)
            if (matches(t, at, "LYRICSBEGIN", 11)) return end - span + at;
    }
    if (room >= 128 && matches(src.read(end - 128, 3), 0, "TAG", 3)) return end - 128;  // ID3v1
    return end;
}

// Where the audio ends: before every tag at the back, in whatever order and number
// they were appended.
std::size_t before_end_tags(ByteSource& src, std::size_t begin) {
    src.read(src.size() - std::min<std::size_t>(src.size() - begin, 512), 512);  // one read for the usual tags
    std::size_t end = src.size();
    for (std::size_t start; (start = end_tag_start(src, begin, end)) < end;) end = start;
    return end;
}

// The first frame at or after `from`, within `limit` bytes, whose successor follows it
// (or that ends at `end`); `end` when there is none. Reads window by window.
std::size_t find_frame_in(ByteSource& src, std::size_t from, std::size_t end, std::size_t limit) {
    const std::size_t stop = end - from > limit ? from + limit : end;
    std::size_t at = from;
    // A frame is mostly found at once: the first window is small, later ones grow.
    for (std::size_t window = kFirstWindow; at < stop; window = std::min(window * 2, kWindow)) {
        const std::size_t want = std::min(end - at, std::min(stop - at, window) + kFrameAndNext);
        const ByteSpan w = src.read(at, want);
        const bool last = w.size() < want || at + w.size() >= end;  // the window reaches the end
        const std::size_t w_end = last ? w.size() : w.size() - kFrameAndNext;
        const std::size_t w_stop = std::min(stop - at, w_end);
        const std::size_t found = find_frame(w, 0, w.size(), w_stop);
        if (found < w_stop) return at + found;
        if (last) break;
        at += w_stop;
    }
    return end;
}

std::optional<FrameHeader> header_at(ByteSource& src, std::size_t at) { return frame_header_at(src.read(at, 4), 0); }

struct HeaderLength {
    bool found = false;     // the first frame is an information frame, not audio
    bool counted = false;   // the header gives the stream's length in samples
    long long samples = 0;
    std::size_t bytes = 0;  // stream bytes the header claims, 0 when not given
    long long lead = 0;     // samples a decoder drops at the start (LAME's delay)
};

HeaderLength xing_or_vbri(ByteSpan s, const FrameHeader& h) {
    HeaderLength out;
    if (h.layer != 3) return out;
    const std::size_t side = h.version == 1 ? (h.mono ? 17 : 32) : (h.mono ? 9 : 17);
    const std::size_t x = 4 + side;
    if (x + 8 <= h.size && (matches(s, x, "Xing", 4) || matches(s, x, "Info", 4))) {
        out.found = true;
        const std::uint32_t flags = be32(s, x + 4);
        std::size_t p = x + 8;
        long long frames = 0;
        if (flags & 1) frames = be32(s, p), p += 4;
        if (flags & 2) out.bytes = be32(s, p), p += 4;
        if (flags & 4) p += 100;
        if (flags & 8) p += 4;
        if (frames == 0) return out;
        out.counted = true;
        out.samples = frames * h.samples;
        // LAME's extension: encoder delay and padding, 12 bits each. Decoders trim them
        // only after LAME's own name (FFmpeg's copy of the tag is played untrimmed).
        if (p + 24 <= h.size && matches(s, p, "LAME", 4)) {
            const long long delay = be24(s, p + 21) >> 12, padding = be24(s, p + 21) & 0xFFF;
            out.lead = delay + kDecoderDelay;
            if (delay + padding <= out.samples) out.samples -= delay + padding;
        }
        return out;
    }
    const std::size_t v = 4 + 32;
    if (v + 18 <= h.size && matches(s, v, "VBRI", 4)) {
        out.found = true;
        out.bytes = be32(s, v + 10);
        out.samples = static_cast<long long>(be32(s, v + 14)) * h.samples;
        out.counted = out.samples > 0;
    }
    return out;
}

// True when frames sampled across the stream all have the first frame's bitrate.
bool constant_bitrate(ByteSource& src, std::size_t first, std::size_t end, const FrameHeader& h) {
    std::size_t at = first;
    for (int i = 0; i < 4 && at < end; ++i) {  // the frames right after the first
        auto f = header_at(src, at);
        if (!f || !same_stream(h, *f) || f->bitrate_kbps != h.bitrate_kbps) return false;
        at += f->size;
    }
    // A file not yet in memory is asked for at every probe at once, so that the disk
    // reads the places together rather than one after the other.
    if (!src.cached(first + (end - first) / kBitrateProbes))
        for (int i = 1; i < kBitrateProbes; ++i)
            src.will_read(first + (end - first) / kBitrateProbes * static_cast<std::size_t>(i),
                          std::max(ByteSource::smallest_read(), kResyncSearch + kFrameAndNext));
    for (int i = 1; i < kBitrateProbes; ++i) {  // and frames spread over the file
        const std::size_t probe = first + (end - first) / kBitrateProbes * static_cast<std::size_t>(i);
        const std::size_t found = find_frame_in(src, probe, end, kResyncSearch);
        if (found == end) continue;  // no frame near there: damage, not a bitrate change
        auto f = header_at(src, found);
        if (!f || !same_stream(h, *f) || f->bitrate_kbps != h.bitrate_kbps) return false;
    }
    return true;
}

// Samples of every whole frame from `first` to `end`, skipping damage between frames.
long long counted_samples(ByteSource& src, std::size_t first, std::size_t end, int sample_rate) {
    long long samples = 0;
    std::size_t at = first;
    while (at < end) {
        auto f = header_at(src, at);
        if (!f || f->sample_rate != sample_rate) {
            at = find_frame_in(src, at + 1, end, end - at - 1);
            continue;
        }
        if (f->size > end - at) break;  // a frame cut short by the end of the file
        samples += f->samples;
        at += f->size;
    }
    return samples;
}

}  // namespace

int mp3_length_ms(ByteSource& src) {
    const std::size_t begin = after_id3v2(src);
    if (begin >= src.size()) return 0;
    const std::size_t end = before_end_tags(src, begin);
    const std::size_t first = find_frame_in(src, begin, end, kSyncSearch);
    if (first >= end) return 0;
    const ByteSpan frame = src.read(first, kLargestFrame);
    const FrameHeader h = *frame_header_at(frame, 0);

    const HeaderLength header = xing_or_vbri(frame.first(std::min(frame.size(), h.size)), h);
    // A header whose byte count (its own frame on, tags not counted) runs past the
    // audio's end describes what the file was before it was cut: count what is left.
    const bool cut = header.bytes > end - first;
    if (header.counted && !cut) return rounded_ms(header.samples, h.sample_rate);

    const std::size_t audio = header.found ? find_frame_in(src, first + h.size, end, kSyncSearch) : first;
    if (audio >= end) return 0;
    const FrameHeader a = *header_at(src, audio);
    if (!cut && constant_bitrate(src, audio, end, a))
        return rounded_ms((end - audio) * 8.0L, a.bitrate_kbps * 1000.0L);
    const long long samples = counted_samples(src, audio, end, a.sample_rate);
    return rounded_ms(samples > header.lead ? samples - header.lead : 0, a.sample_rate);
}

int mp3_length_ms(ByteSpan file) {
    ByteSource src(file);
    return mp3_length_ms(src);
}

}  // namespace mf::media
