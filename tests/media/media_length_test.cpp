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
    };
    for (const Case& c : cases) EXPECT_EQ(wav_length_ms(c.file), c.expected) << c.what;
}

// ---- ASF ---------------------------------------------------------------------

Bytes8 asf(std::uint64_t play_duration_100ns, std::uint64_t preroll_ms, std::uint32_t flags) {
    const std::uint8_t header_guid[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                        0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    const std::uint8_t props_guid[] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                       0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    Bytes8 other(40, 0x55);  // an object we do not read, before the one we do
    put_le(other, 16, 40, 8);
    Bytes8 props(104, 0);
    std::copy(props_guid, props_guid + 16, props.begin());
    put_le(props, 16, 104, 8);
    put_le(props, 64, play_duration_100ns, 8);
    put_le(props, 80, preroll_ms, 8);
    put_le(props, 88, flags, 4);
    Bytes8 h(30, 0);
    std::copy(header_guid, header_guid + 16, h.begin());
    put_le(h, 16, 30 + other.size() + props.size(), 8);
    put_le(h, 24, 2, 4);
    append(h, other);
    append(h, props);
    return h;
}

TEST(AsfLength, PlayDurationLessPreroll) {
    EXPECT_EQ(asf_length_ms(asf(73370000 + 31000000, 3100, 2)), 7337);
    EXPECT_EQ(asf_length_ms(asf(12345678, 0, 2)), 1235);
    EXPECT_EQ(asf_length_ms(asf(50000000, 3100, 1)), 0) << "broadcast: no duration";
    EXPECT_EQ(asf_length_ms(asf(10000000, 3100, 2)), 0) << "preroll longer than the file";
    Bytes8 cut = asf(73370000, 0, 2);
    cut.resize(cut.size() - 30);
    EXPECT_EQ(asf_length_ms(cut), 0);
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

// Lengths of real files made by sox, lame and ffmpeg against their true length: the
// source's where the file keeps it (gapless MP3), else what the decoder plays.
TEST(MediaFileLength, RealFilesAgainstTheirTrueLength) {
    struct Case {
        const char* fixture;
        int source_ms;  // -1: decode to find out
    } cases[] = {
        {"noise.wav", 6000},          {"noise_cbr.mp3", 6000},     {"noise_vbr.mp3", 6000},
        {"noise_tags.mp3", 6000},     {"noise_mono22.mp3", 6000},  {"tempo.mid", 2500},
        {"noise_vbr_bare.mp3", -1},   {"noise_cbr_bare.mp3", -1},  {"noise_ffmpeg.mp3", -1},
        {"noise.wma", -1},            {"tone440.wma", -1},         {"cut.mp3", -1},
    };
    for (const Case& c : cases) {
        const std::string path = test::fixture(c.fixture);
        const double truth = c.source_ms >= 0 ? c.source_ms : test::decoded_ms(path);
        const int ms = media_file_length_ms(text_from_utf8(path));
        std::printf("%-20s true %9.2f ms, read %6d ms\n", c.fixture, truth, ms);
        EXPECT_NEAR(ms, truth, 1.0) << c.fixture;
    }
}

}  // namespace
}  // namespace mf::media
