#include "media/media_length.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/fixture_files.h"
#include "media/smf.h"
#include "text/encoding.h"

namespace mf::media {
namespace {

using Bytes8 = std::vector<std::uint8_t>;

void append(Bytes8& to, const Bytes8& more) { to.insert(to.end(), more.begin(), more.end()); }
void put_be32(Bytes8& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}
void put_le(Bytes8& b, std::size_t at, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// ---- MP3 -------------------------------------------------------------------

// One MPEG-1 layer III frame at 44.1 kHz stereo, zero payload; 128 kbit/s is 417 bytes.
Bytes8 frame(int bitrate_index = 9, bool padding = false) {
    static const int kbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    Bytes8 f(std::size_t(144 * 1000 * kbps[bitrate_index] / 44100 + padding), 0);
    f[0] = 0xFF;
    f[1] = 0xFB;
    f[2] = std::uint8_t(bitrate_index << 4 | (padding ? 2 : 0));
    f[3] = 0x00;
    return f;
}

Bytes8 frames(int n, int bitrate_index = 9) {
    Bytes8 out;
    for (int i = 0; i < n; ++i) append(out, frame(bitrate_index));
    return out;
}

// A Xing (or Info) frame counting `count` frames, with a LAME tag when delay >= 0.
Bytes8 xing_frame(const char* id, std::uint32_t count, std::uint32_t bytes, int delay = -1, int padding = 0,
                  const char* encoder = "LAME3.100") {
    Bytes8 f = frame();
    const std::size_t x = 4 + 32;
    std::copy(id, id + 4, f.begin() + long(x));
    put_be32(f, x + 4, 1 | 2 | 4 | 8);
    put_be32(f, x + 8, count);
    put_be32(f, x + 12, bytes);
    if (delay >= 0) {
        const std::size_t lame = x + 120;
        std::copy(encoder, encoder + 9, f.begin() + long(lame));
        f[lame + 21] = std::uint8_t(delay >> 4);
        f[lame + 22] = std::uint8_t((delay & 0xF) << 4 | padding >> 8);
        f[lame + 23] = std::uint8_t(padding & 0xFF);
    }
    return f;
}

Bytes8 vbri_frame(std::uint32_t count) {
    Bytes8 f = frame();
    const std::size_t v = 4 + 32;
    std::copy("VBRI", "VBRI" + 4, f.begin() + long(v));
    f[v + 5] = 1;
    put_be32(f, v + 14, count);
    return f;
}

Bytes8 id3v2(std::size_t body) {
    Bytes8 t{'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0};
    t[6] = std::uint8_t(body >> 21 & 0x7F);
    t[7] = std::uint8_t(body >> 14 & 0x7F);
    t[8] = std::uint8_t(body >> 7 & 0x7F);
    t[9] = std::uint8_t(body & 0x7F);
    t.resize(10 + body, 0xFF);  // sync-like bytes inside the tag must not count as frames
    return t;
}

Bytes8 id3v1() {
    Bytes8 t(128, 0xFF);
    t[0] = 'T', t[1] = 'A', t[2] = 'G';
    return t;
}

// An ID3v2.4 tag appended at the end: header, body, and the "3DI" footer.
Bytes8 id3v2_appended(const Bytes8& body) {
    Bytes8 t = id3v2(body.size());
    std::copy(body.begin(), body.end(), t.begin() + 10);
    t[5] = 0x10;  // footer present
    Bytes8 footer(t.begin(), t.begin() + 10);
    footer[0] = '3', footer[1] = 'D', footer[2] = 'I';
    append(t, footer);
    return t;
}

// An APE tag of `items` bytes of items: footer, and a header in front when asked.
Bytes8 ape(std::size_t items, bool with_header) {
    Bytes8 frame{'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
    frame.resize(32, 0);
    put_le(frame, 8, 2000, 4);
    put_le(frame, 12, items + 32, 4);
    put_le(frame, 20, with_header ? 0x80000000u : 0, 4);
    Bytes8 t;
    if (with_header) {
        append(t, frame);
        t[23] |= 0x20;  // this is the header
    }
    t.resize(t.size() + items, 0xFF);
    append(t, frame);
    return t;
}

Bytes8 text_bytes(const std::string& s) { return Bytes8(s.begin(), s.end()); }

// Lyrics3 v2 with `lyrics` bytes of lyrics, its size in six digits at the end.
Bytes8 lyrics3v2(std::size_t lyrics) {
    char field[16];
    std::snprintf(field, sizeof field, "LYR%05zu", lyrics);
    Bytes8 t = text_bytes(std::string("LYRICSBEGININD00002") + "10" + field);
    t.resize(t.size() + lyrics, 0xFF);
    std::snprintf(field, sizeof field, "%06zu", t.size());
    append(t, text_bytes(std::string(field) + "LYRICS200"));
    return t;
}

Bytes8 lyrics3v1(std::size_t lyrics) {
    Bytes8 t = text_bytes("LYRICSBEGIN");
    t.resize(t.size() + lyrics, 0xFF);
    append(t, text_bytes("LYRICSEND"));
    return t;
}

int ms_of_samples(long long samples, int rate = 44100) { return int((samples * 1000 + rate / 2) / rate); }

TEST(Mp3Length, ReadsEveryKindOfHeaderAndFallsBack) {
    const std::uint32_t n = 100;
    auto with = [](Bytes8 a, const Bytes8& b) { append(a, b); return a; };
    struct Case {
        const char* what;
        Bytes8 file;
        int expected;
    } cases[] = {
        {"LAME tag: frames less delay and padding",
         with(xing_frame("Xing", n, 0, 576, 1000), frames(int(n))), ms_of_samples(n * 1152 - 576 - 1000)},
        {"Info tag, same rule", with(xing_frame("Info", n, 0, 576, 1000), frames(int(n))),
         ms_of_samples(n * 1152 - 576 - 1000)},
        {"FFmpeg's tag is played untrimmed", with(xing_frame("Info", n, 0, 576, 1000, "Lavc59.37"), frames(int(n))),
         ms_of_samples(n * 1152)},
        {"LAME tag trims every sample", with(xing_frame("Info", 1, 0, 576, 576), frames(1)), 0},
        {"Xing without LAME tag", with(xing_frame("Xing", n, 0), frames(int(n))), ms_of_samples(n * 1152)},
        {"VBRI", with(vbri_frame(n), frames(int(n))), ms_of_samples(n * 1152)},
        {"one bitrate, no header: bytes over bitrate", frames(int(n)), int(n * 417 * 8 / 128.0 + 0.5)},
        {"ID3v2 in front, ID3v1 behind", with(with(id3v2(3000), frames(int(n))), id3v1()),
         int(n * 417 * 8 / 128.0 + 0.5)},
        {"junk before the first frame", with(Bytes8(700, 0x11), frames(int(n))), int(n * 417 * 8 / 128.0 + 0.5)},
        {"no frames at all", Bytes8(5000, 0xFF), 0},
        {"empty", {}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(mp3_length_ms(c.file), c.expected) << c.what;
}

TEST(Mp3Length, TagsAtTheEndAreNotAudioInAnyOrder) {
    // Tag bodies of 0xFF and whole frames: bytes a frame scan would take for audio.
    auto cat = [](std::initializer_list<Bytes8> parts) {
        Bytes8 out;
        for (const Bytes8& p : parts) append(out, p);
        return out;
    };
    const Bytes8 audio = frames(100);
    const int cbr = int(100 * 417 * 8 / 128.0 + 0.5);
    const Bytes8 big = id3v2_appended(frames(300));
    struct Case {
        const char* what;
        Bytes8 tags;
    } cases[] = {
        {"ID3v1", id3v1()},
        {"APEv2 with header, ID3v1", cat({ape(500, true), id3v1()})},
        {"ID3v1, APEv2 with header", cat({id3v1(), ape(500, true)})},
        {"APEv1 (no header)", ape(300, false)},
        {"Lyrics3 v2", lyrics3v2(4000)},
        {"Lyrics3 v2, ID3v1", cat({lyrics3v2(4000), id3v1()})},
        {"Lyrics3 v1, ID3v1", cat({lyrics3v1(3000), id3v1()})},
        {"appended ID3v2.4", big},
        {"ID3v1, appended ID3v2.4", cat({id3v1(), big})},
        {"APEv2, ID3v1, appended ID3v2.4", cat({ape(500, true), id3v1(), big})},
        {"appended ID3v2.4, ID3v1, APEv2", cat({big, id3v1(), ape(500, true)})},
        {"Lyrics3 v2, APEv2, appended ID3v2.4, ID3v1", cat({lyrics3v2(100), ape(0, false), big, id3v1()})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mp3_length_ms(cat({audio, c.tags})), cbr) << c.what;
        EXPECT_EQ(mp3_length_ms(cat({id3v2(2000), audio, c.tags})), cbr) << c.what << ", ID3v2 in front";
    }

    // Without a steady bitrate frames are counted: none of the tag's may count.
    Bytes8 vbr = frames(40, 9);
    append(vbr, frames(30, 14));
    EXPECT_EQ(mp3_length_ms(cat({vbr, big, lyrics3v2(200), id3v1()})), ms_of_samples(70 * 1152));

    // Marks without the tag they promise are audio: nothing is taken off.
    Bytes8 fake_footer = big;
    fake_footer[0] = 'X';  // the header the footer points to is missing
    Bytes8 bad_digits = lyrics3v2(100);
    bad_digits[bad_digits.size() - 10] = 'x';
    for (const Bytes8& junk : {fake_footer, bad_digits}) {
        const Bytes8 file = cat({audio, junk});
        EXPECT_EQ(mp3_length_ms(file), int((file.size() * 8) / 128.0 + 0.5));
    }
}

TEST(Mp3Length, CountsFramesWhenTheBitrateChangesWithoutHeader) {
    // Mostly 128 kbit/s with a 320 kbit/s stretch in the middle: no estimate fits.
    Bytes8 file = frames(40, 9);
    append(file, frames(30, 14));
    append(file, frames(40, 9));
    EXPECT_EQ(mp3_length_ms(file), ms_of_samples(110 * 1152));

    // Damage between frames is skipped, and a frame cut by the end is not counted.
    Bytes8 damaged = frames(20, 9);
    append(damaged, Bytes8(333, 0x42));
    append(damaged, frames(20, 14));
    damaged.resize(damaged.size() - 100);
    EXPECT_EQ(mp3_length_ms(damaged), ms_of_samples(39 * 1152));
}

TEST(Mp3Length, AFrameCountAcrossManyReadWindowsIsTheSameFromAFile) {
    // 2,000 frames of changing bitrates with damage every 150 frames: the count must
    // not depend on where reads of the file begin and end.
    Bytes8 stream;
    int counted = 0;
    for (int i = 0; i < 2000; ++i) {
        append(stream, frame(i % 7 == 0 ? 14 : 9, i % 3 == 0));
        ++counted;
        if (i % 150 == 149) append(stream, Bytes8(std::size_t(100 + i % 900), 0x42));
    }
    EXPECT_EQ(mp3_length_ms(stream), ms_of_samples(counted * 1152LL));

    const std::string dir = test::scratch_dir();
    std::ofstream(dir + "/long.mp3", std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
    EXPECT_EQ(media_file_length_ms(text_from_utf8(dir + "/long.mp3")), ms_of_samples(counted * 1152LL));
    std::filesystem::remove_all(dir);
}

TEST(Mp3Length, ACutFileIsCountedNotTakenFromItsHeader) {
    // The header promises 100 frames (and their bytes); only 30 are left.
    Bytes8 file = xing_frame("Xing", 100, 101 * 417, 576, 1000);
    append(file, frames(30));
    EXPECT_EQ(mp3_length_ms(file), ms_of_samples(30 * 1152 - 576 - 529));

    // The byte count leaves out tags: a tag in front larger than what was cut off
    // does not hide the cut.
    Bytes8 tagged = id3v2(100 * 417);
    append(tagged, file);
    EXPECT_EQ(mp3_length_ms(tagged), ms_of_samples(30 * 1152 - 576 - 529));
}

// ---- WAV ---------------------------------------------------------------------

Bytes8 wav(std::uint16_t format, int rate, int channels, int bits, std::uint32_t data_size, std::size_t present,
           Bytes8 extra_chunk = {}) {
    Bytes8 w(12 + 24, 0);
    std::copy("RIFF", "RIFF" + 4, w.begin());
    std::copy("WAVEfmt ", "WAVEfmt " + 8, w.begin() + 8);
    put_le(w, 16, 16, 4);
    put_le(w, 20, format, 2);
    put_le(w, 22, std::uint64_t(channels), 2);
    put_le(w, 24, std::uint64_t(rate), 4);
    const int align = channels * bits / 8;
    put_le(w, 28, std::uint64_t(rate * align), 4);
    put_le(w, 32, std::uint64_t(align), 2);
    put_le(w, 34, std::uint64_t(bits), 2);
    append(w, extra_chunk);
    Bytes8 data{'d', 'a', 't', 'a', 0, 0, 0, 0};
    put_le(data, 4, data_size, 4);
    append(w, data);
    w.resize(w.size() + present, 0);
    return w;
}

// An RF64 (or BW64) file of CD audio: a ds64 chunk with the 64-bit data size, then
// the format and the data chunk with its 32-bit size.
Bytes8 rf64(const char* id, std::uint64_t ds64_data, std::uint32_t data_size, std::size_t present) {
    Bytes8 ds64{'d', 's', '6', '4', 28, 0, 0, 0};
    ds64.resize(8 + 28, 0);
    put_le(ds64, 8, 0xFFFFFFFFull, 8);
    put_le(ds64, 16, ds64_data, 8);
    put_le(ds64, 24, ds64_data / 4, 8);
    Bytes8 w = wav(1, 44100, 2, 16, data_size, present, ds64);
    // The ds64 chunk must come first: move it in front of the format.
    Bytes8 out(w.begin(), w.begin() + 12);
    append(out, ds64);
    out.insert(out.end(), w.begin() + 12, w.begin() + 36);
    out.insert(out.end(), w.begin() + 36 + long(ds64.size()), w.end());
    std::copy(id, id + 4, out.begin());
    put_le(out, 4, 0xFFFFFFFF, 4);
    return out;
}

TEST(WavLength, DataOverByteRate) {
    Bytes8 odd_list{'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};  // padded to even
    struct Case {
        const char* what;
        Bytes8 file;
        int expected;
    } cases[] = {
        {"CD audio, 1.5 s", wav(1, 44100, 2, 16, 264600, 264600), 1500},
        {"8 kHz mono 8-bit, 0.25 s", wav(1, 8000, 1, 8, 2000, 2000), 250},
        {"odd chunk before the data", wav(1, 8000, 1, 8, 2000, 2000, odd_list), 250},
        {"data size beyond the file: what is there", wav(1, 44100, 2, 16, 0xFFFFFFFF, 17640), 100},
        {"data before any format", Bytes8{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a', 4,
                                          0, 0, 0, 1, 2, 3, 4},
         0},
        {"not RIFF", Bytes8(100, 'x'), 0},
        {"RF64: the size in ds64", rf64("RF64", 17640, 0xFFFFFFFF, 17640), 100},
        {"RF64: ds64 past the file's end", rf64("RF64", 1ull << 33, 0xFFFFFFFF, 17640), 100},
        {"RF64 with a 32-bit data size", rf64("RF64", 0, 8820, 17640), 50},
        {"BW64: no decoder opens it", rf64("BW64", 17640, 0xFFFFFFFF, 17640), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(wav_length_ms(c.file), c.expected) << c.what;
}

// ---- ASF ---------------------------------------------------------------------

// An ASF file of the layout FFmpeg writes: the header (an object we do not read, file
// properties, one stream), then the data object with `packets` packets of four
// 500-byte audio objects of 50 ms each (10,000 bytes a second), 200 ms a packet.
struct AsfSpec {
    std::uint64_t play_duration_100ns = 0;  // 0: the packets' length plus the preroll
    std::uint64_t preroll_ms = 3100;
    std::uint32_t flags = 2;  // seekable
    int packets = 10;
    std::uint16_t codec = 0x161;  // WMA 2
    bool audio = true;
    bool encrypted = false;
    bool data_counted = true;  // false: the data object's packet count left 0, as some writers do
};
constexpr std::size_t kAsfPacket = 2100;

Bytes8 asf_object(const std::uint8_t (&guid)[16], std::size_t size) {
    Bytes8 o(size, 0);
    std::copy(guid, guid + 16, o.begin());
    put_le(o, 16, size, 8);
    return o;
}

Bytes8 asf(const AsfSpec& spec) {
    const std::uint8_t header_guid[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                        0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    const std::uint8_t data_guid[] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                      0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    const std::uint8_t props_guid[] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                       0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    const std::uint8_t stream_guid[] = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                        0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    const std::uint8_t audio_guid[] = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                                       0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
    const std::uint8_t encryption_guid[] = {0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11,
                                            0xB4, 0xB7, 0x00, 0xC0, 0x4F, 0xB4, 0xBD, 0x84};
    Bytes8 other(40, 0x55);  // an object we do not read, before the ones we do
    put_le(other, 16, 40, 8);
    Bytes8 props = asf_object(props_guid, 104);
    const std::uint64_t duration =
        spec.play_duration_100ns ? spec.play_duration_100ns : (spec.packets * 200ull + spec.preroll_ms) * 10000;
    put_le(props, 56, std::uint64_t(spec.packets), 8);
    put_le(props, 64, duration, 8);
    put_le(props, 80, spec.preroll_ms, 8);
    put_le(props, 88, spec.flags, 4);
    put_le(props, 92, kAsfPacket, 4);
    put_le(props, 96, kAsfPacket, 4);
    Bytes8 stream = asf_object(stream_guid, 78 + 18);
    if (spec.audio) std::copy(audio_guid, audio_guid + 16, stream.begin() + 24);
    put_le(stream, 64, 18, 4);
    put_le(stream, 72, 1, 2);  // stream 1
    put_le(stream, 78, spec.codec, 2);
    put_le(stream, 78 + 8, 10000, 4);  // bytes a second
    put_le(stream, 78 + 12, 500, 2);   // block align
    Bytes8 h(30, 0);
    std::copy(header_guid, header_guid + 16, h.begin());
    append(h, other);
    append(h, props);
    append(h, stream);
    if (spec.encrypted) append(h, asf_object(encryption_guid, 40));
    put_le(h, 16, h.size(), 8);
    put_le(h, 24, spec.encrypted ? 4 : 3, 4);

    Bytes8 data = asf_object(data_guid, 50);
    put_le(data, 16, 50 + std::size_t(spec.packets) * kAsfPacket, 8);
    put_le(data, 40, spec.data_counted ? std::uint64_t(spec.packets) : 0, 8);
    for (int k = 0; k < spec.packets; ++k) {
        Bytes8 p{0x82, 0, 0, 0x09, 0x5D, 0, 0, 0, 0, 0, 0, 0, 0x80 | 4};  // 4 payloads
        put_le(p, 6, std::uint64_t(k) * 200, 4);  // send time
        for (int i = 0; i < 4; ++i) {
            const int object = 4 * k + i;
            Bytes8 payload{0x81, std::uint8_t(object), 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            put_le(payload, 7, 500, 4);
            put_le(payload, 11, spec.preroll_ms + std::uint64_t(object) * 50, 4);
            put_le(payload, 15, 500, 2);
            payload.resize(payload.size() + 500, 0x11);
            append(p, payload);
        }
        p[5] = std::uint8_t(kAsfPacket - p.size());  // padding
        p.resize(kAsfPacket, 0);
        append(data, p);
    }
    append(h, data);
    return h;
}

TEST(AsfLength, PlayDurationLessPrerollOfWhatTheDeviceCanPlay) {
    struct Case {
        const char* what;
        AsfSpec spec;
        int expected;
    } cases[] = {
        {"whole file", {}, 2000},
        {"header's length", {.play_duration_100ns = 73370000 + 31000000}, 7337},
        {"no preroll", {.play_duration_100ns = 12345678, .preroll_ms = 0}, 1235},
        {"broadcast: no duration", {.flags = 1}, 0},
        {"preroll longer than the file", {.play_duration_100ns = 10000000}, 0},
        {"not audio", {.audio = false}, 0},
        {"a codec no decoder of ours plays (FLAC)", {.codec = 0xF1AC}, 0},
        {"protected content", {.encrypted = true}, 0},
        {"MP3 inside ASF", {.codec = 0x55}, 2000},
    };
    for (const Case& c : cases) EXPECT_EQ(asf_length_ms(asf(c.spec)), c.expected) << c.what;
}

TEST(AsfLength, ACutFileLastsToItsLastWholePacket) {
    const std::size_t packets_at = asf({}).size() - 10 * kAsfPacket;
    struct Case {
        std::size_t size;
        int expected;
    } cases[] = {
        {packets_at + 3 * kAsfPacket, 600},
        {packets_at + 5 * kAsfPacket + kAsfPacket / 2, 1000},
        {packets_at + 10 * kAsfPacket - 1, 1800},
        {packets_at + 10 * kAsfPacket, 2000},
        {packets_at + kAsfPacket - 1, 0},  // not one whole packet
        {packets_at, 0},                   // cut where the first packet begins
        {packets_at - 20, 0},              // cut inside the data object's own bytes
        {200, 0},                          // cut inside the header
    };
    // The packets are counted by the data object, or by the file properties alone.
    for (bool data_counted : {true, false}) {
        const Bytes8 file = asf({.data_counted = data_counted});
        for (const Case& c : cases)
            EXPECT_EQ(asf_length_ms(ByteSpan(file).first(c.size)), c.expected) << c.size << " " << data_counted;
    }

    // Packets whose payloads cannot be read: the share of packets present.
    Bytes8 unreadable = asf({});
    for (std::size_t at = packets_at; at < unreadable.size(); at += kAsfPacket) unreadable[at + 4] = 0x5C;
    EXPECT_EQ(asf_length_ms(ByteSpan(unreadable).first(packets_at + 3 * kAsfPacket)), 600);
}

// ---- MIDI --------------------------------------------------------------------

TEST(SmfLength, FollowsTheTempoMap) {
    const Bytes8 file = test::tempo_change_midi();
    EXPECT_EQ(smf_length_ms(file), 2500);

    // Format 0, running status, SMPTE timing: 25 frames of 40 ticks = 1000 ticks a second.
    Bytes8 smpte{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0xE7, 40, 'M', 'T', 'r', 'k', 0, 0, 0, 13,
                 0x00, 0x90, 60, 100, 0x87, 0x68, 60, 0,  // running status, 1000 ticks later
                 0x00, 0xFF, 0x2F, 0x00, 0x00};
    EXPECT_EQ(smf_length_ms(smpte), 1000);

    Bytes8 cut = file;  // the note track cut inside its last note: the second note's end
    cut.resize(cut.size() - 12);
    EXPECT_EQ(smf_length_ms(cut), 1063);

    Bytes8 format2 = file;
    format2[9] = 2;
    EXPECT_EQ(smf_length_ms(format2), 0);
    EXPECT_EQ(smf_length_ms(Bytes8{'M', 'T', 'h', 'd', 0, 0}), 0);
}

TEST(SmfSingleTempo, KeepsEveryEventAtItsTime) {
    const Bytes8 file = test::tempo_change_midi();
    const Bytes8 copy = smf_single_tempo(file);
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(smf_length_ms(copy), 2500);

    SmfHeader header;
    ASSERT_TRUE(read_smf(copy, header));
    ASSERT_EQ(header.tracks.size(), 2u);
    int tempos = 0;
    for (ByteSpan t : header.tracks)
        walk_track(t, [&](const SmfEvent& e) { tempos += e.status == 0xFF && e.body[0] == 0x51; });
    EXPECT_EQ(tempos, 1);

    const TempoMap tempo(header);
    std::vector<double> note_on_ms;
    walk_track(header.tracks[1], [&](const SmfEvent& e) {
        if ((e.status & 0xF0) == 0x90 && e.body[1] > 0) note_on_ms.push_back(tempo.microseconds_at(e.tick) / 1000);
    });
    EXPECT_EQ(note_on_ms, (std::vector<double>{0, 1000, 1500}));
}

// ---- files -------------------------------------------------------------------

TEST(MediaFileLength, ToldByContentAndSafeOnBadFiles) {
    namespace fs = std::filesystem;
    const std::string dir = test::scratch_dir();
    auto write = [&](const std::string& utf8_name, const Bytes8& bytes) {
        std::ofstream(dir + "/" + utf8_name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return text_from_utf8(dir + "/" + utf8_name);
    };
    EXPECT_EQ(media_file_length_ms(write("歌曲.mid", test::tempo_change_midi())), 2500) << "a Chinese name";
    EXPECT_EQ(media_file_length_ms(write("midi-named.mp3", test::tempo_change_midi())), 2500);
    EXPECT_EQ(media_file_length_ms(write("a.wav", wav(1, 8000, 1, 8, 2000, 2000))), 250);
    EXPECT_EQ(media_file_length_ms(write("empty.mp3", {})), 0);
    EXPECT_EQ(media_file_length_ms(write("text.mp3", Bytes8(4000, 'a'))), 0);
    EXPECT_EQ(media_file_length_ms(text_from_utf8(dir + "/missing.mp3")), 0);
    fs::create_directory(dir + "/folder.wav");
    EXPECT_EQ(media_file_length_ms(text_from_utf8(dir + "/folder.wav")), 0);
    fs::remove_all(dir);
}

// Lengths of real files made by sox, lame, ffmpeg and the tag tools against their
// true length: the source's where the file keeps it (gapless MP3), else what
// GStreamer's decoders play. A file they cannot play measures 0.
TEST(MediaFileLength, RealFilesAgainstTheirTrueLength) {
    struct Case {
        const char* fixture;
        int source_ms;  // -1: decode to find out
        double within_ms = 1.0;
    } cases[] = {
        {"noise.wav", 6000},          {"noise_cbr.mp3", 6000},     {"noise_vbr.mp3", 6000},
        {"noise_tags.mp3", 6000},     {"noise_mono22.mp3", 6000},  {"tempo.mid", 2500},
        {"noise_vbr_bare.mp3", -1},   {"noise_cbr_bare.mp3", -1},  {"noise_ffmpeg.mp3", -1},
        {"noise.wma", -1},            {"tone440.wma", -1},         {"cut.mp3", -1},
        {"tag_end.mp3", -1},          {"tag_end_vbr.mp3", -1},     {"lyrics3.mp3", -1},
        {"lyrics3_id3v1.mp3", -1},    {"ape_id3v1_id3v2.mp3", -1}, {"id3v2_id3v1_ape.mp3", -1},
        {"rf64.wav", 6000},           {"cut10.wma", -1, 5.0},      {"cut50.wma", -1, 5.0},
        {"uncounted.wma", -1},        {"uncounted_cut50.wma", -1, 5.0},
    };
    for (const Case& c : cases) {
        const std::string path = test::fixture(c.fixture);
        const double truth = c.source_ms >= 0 ? c.source_ms : test::decoded_ms(path);
        const int ms = media_file_length_ms(text_from_utf8(path));
        std::printf("%-20s true %9.2f ms, read %6d ms\n", c.fixture, truth, ms);
        EXPECT_NEAR(ms, truth, c.within_ms) << c.fixture;
    }
    for (const char* name : {"flac.wma", "uncounted_cut0.wma"}) {
        const std::string unplayable = test::fixture(name);
        EXPECT_EQ(test::decoded_ms(unplayable), -1) << name;
        EXPECT_EQ(media_file_length_ms(text_from_utf8(unplayable)), 0) << name;
    }
}

}  // namespace
}  // namespace mf::media
