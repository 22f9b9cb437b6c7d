/*
 * Produces the benchmark's sound files and measures what GStreamer's decoders make of them.
 * bench_files synthesises one pink-noise WAV with sox, derives each encoded variant from it by a
 * shell command and writes two MIDI files itself. Each file is made only when its name is absent
 * from MF_BENCH_DIR, so later runs reuse it. decoded_ms decodes a file to WAV with gst-launch and
 * reads the length back from the WAV header.
 */
#include "bench_files.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace mf::bench {

namespace fs = std::filesystem;

// The command's output is discarded. A nonzero status from std::system prints the command and ends
// the process with status 1.
void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

namespace {

// Emits a MIDI variable-length number: seven bits per byte, high byte first, with bit 7 set on
// every byte but the last. For example, 200 gives 0x81 0x48 and 0 gives a single 0.
void put_varlen(std::vector<std::uint8_t>& out, std::uint32_t v) {
    std::vector<std::uint8_t> rev{std::uint8_t(v & 0x7F)};
    while (v >>= 7) rev.push_back(std::uint8_t((v & 0x7F) | 0x80));
    out.insert(out.end(), rev.rbegin(), rev.rend());
}

void put_track(std::vector<std::uint8_t>& file, const std::vector<std::uint8_t>& body) {
    const auto n = body.size();
    file.insert(file.end(), {'M', 'T', 'r', 'k', std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8),
                             std::uint8_t(n)});
    file.insert(file.end(), body.begin(), body.end());
}

}  // namespace

double write_midi(const std::string& path, bool tempo_changes, double seconds) {
    const int division = 480;
    // The header chunk declares format 1 and nine tracks (the tempo track plus the eight note
    // tracks written below) at 480 ticks per quarter note.
    std::vector<std::uint8_t> file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 9, division >> 8, division & 0xFF};
    std::vector<std::uint8_t> tempo;
    double us = 0;
    const std::uint64_t bar = 4 * division;
    std::uint64_t tick = 0;
    int change = 0;
    const double end_us = seconds * 1e6;
    // Tempo changes every 4 bars until the end.
    while (us < end_us) {
        // 600000 and 428571 µs per quarter note are 100 and about 140 bpm, alternating each
        // stretch; 500000 is 120 bpm.
        const std::uint32_t us_per_quarter = tempo_changes ? (change % 2 ? 428571 : 600000) : 500000;
        put_varlen(tempo, tick == 0 ? 0 : std::uint32_t(4 * bar));
        tempo.insert(tempo.end(), {0xFF, 0x51, 3, std::uint8_t(us_per_quarter >> 16), std::uint8_t(us_per_quarter >> 8),
                                   std::uint8_t(us_per_quarter)});
        // Four bars are 16 quarter notes, so a stretch lasts 16 × us_per_quarter µs, which is 8 s
        // at 120 bpm. A 180 s steady file therefore gets 22 full stretches (176 s) and a last one
        // of 3840 ticks.
        const double span = 4.0 * bar / division * us_per_quarter;
        if (us + span >= end_us) {
            // The last stretch ends at the end exactly.
            const std::uint64_t ticks = std::uint64_t((end_us - us) / us_per_quarter * division);
            tick += ticks;
            // us is rebuilt from the whole ticks, so the returned length matches what the file
            // encodes.
            us += double(ticks) * us_per_quarter / division;
            put_varlen(tempo, std::uint32_t(ticks));
            tempo.insert(tempo.end(), {0xFF, 0x2F, 0});
            break;
        }
        tick += 4 * bar;
        us += span;
        ++change;
    }
    put_track(file, tempo);
    const std::uint64_t end_tick = tick;
    for (int t = 0; t < 8; ++t) {
        std::vector<std::uint8_t> body;
        body.insert(body.end(), {0, std::uint8_t(0xC0 | t), std::uint8_t(t * 8)});
        std::uint64_t at = 0;
        // Each track plays back-to-back eighth notes of 240 ticks whose pitch steps through 48 to
        // 71, offset by 3 per track. A final rest then reaches end_tick, so every track ends
        // together with the tempo track.
        while (at + division / 2 <= end_tick) {
            put_varlen(body, 0);
            body.insert(body.end(), {std::uint8_t(0x90 | t), std::uint8_t(48 + (at / 240 + t * 3) % 24), 80});
            put_varlen(body, division / 2);
            body.insert(body.end(), {std::uint8_t(0x80 | t), std::uint8_t(48 + (at / 240 + t * 3) % 24), 0});
            at += division / 2;
        }
        put_varlen(body, std::uint32_t(end_tick - at));
        body.insert(body.end(), {0xFF, 0x2F, 0});
        put_track(file, body);
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return us / 1000;
}

std::vector<Variant> bench_files() {
    const std::string dir = MF_BENCH_DIR;
    fs::create_directories(dir);
    // A file counts as made once it exists. Every command writes a .tmp file and renames it, so an
    // interrupted run leaves nothing that passes this check.
    auto made = [&](const std::string& name) { return fs::exists(dir + "/" + name); };
    auto at = [&](const std::string& name) { return dir + "/" + name; };
    const std::string src = at("source.wav");
    if (!made("source.wav"))
        run("sox -R -n -r 44100 -c 2 -b 16 '" + src + ".tmp.wav' synth 180 pinknoise vol 0.3 && mv '" + src +
            ".tmp.wav' '" + src + "'");
    struct Recipe {
        const char* kind;
        const char* name;
        const char* file;
        std::string command;
        double true_ms;
    } recipes[] = {
        {"mp3", "LAME CBR 128, ID3v2+v1", "cbr.mp3", "lame --quiet -b 128 --add-id3v2 --tt Title '" + src + "'", 180000},
        {"mp3", "LAME VBR -V2", "vbr.mp3", "lame --quiet -V 2 '" + src + "'", 180000},
        {"mp3", "CBR 192, no header", "cbr_bare.mp3", "lame --quiet -b 192 -t '" + src + "'", -1},
        {"mp3", "VBR -V4, no header", "vbr_bare.mp3", "lame --quiet -V 4 -t '" + src + "'", -1},
        {"wav", "44.1 kHz stereo 16-bit", "cd.wav", "cp '" + src + "'", 180000},
        {"wav", "22.05 kHz mono 16-bit", "mono.wav", "sox '" + src + "' -t wav -r 22050 -c 1", 180000},
        {"wma", "WMA 2, 128 kbit/s", "wma2.wma", "ffmpeg -v error -y -i '" + src + "' -c:a wmav2 -b:a 128k -f asf", -1},
        {"wma", "WMA 1, 64 kbit/s", "wma1.wma", "ffmpeg -v error -y -i '" + src + "' -c:a wmav1 -b:a 64k -f asf", -1},
    };
    std::vector<Variant> out;
    for (const Recipe& r : recipes) {
        if (!made(r.file)) {
            run(r.command + " '" + at(r.file) + ".tmp' && mv '" + at(r.file) + ".tmp' '" + at(r.file) + "'");
        }
        out.push_back({r.kind, r.name, at(r.file), r.true_ms});
    }
    out.push_back({"mid", "format 1, 9 tracks, tempo changes", at("tempo.mid"), write_midi(at("tempo.mid"), true, 180)});
    out.push_back({"mid", "format 1, 9 tracks, one tempo", at("steady.mid"), write_midi(at("steady.mid"), false, 180)});
    return out;
}

double decoded_ms(const std::string& path) {
    const std::string out = std::string(MF_BENCH_DIR) + "/decoded.wav";
    run("gst-launch-1.0 -q filesrc location='" + path +
        "' ! decodebin ! audioconvert ! audio/x-raw,format=S16LE ! wavenc ! filesink location='" + out + "'");
    std::ifstream in(out, std::ios::binary);
    std::vector<unsigned char> h(4096);
    in.read(reinterpret_cast<char*>(h.data()), std::streamsize(h.size()));
    auto le32 = [&](std::size_t i) { return h[i] | h[i + 1] << 8 | h[i + 2] << 16 | std::uint32_t(h[i + 3]) << 24; };
    // Sample rate and block align are read at bytes 24 and 32, where a WAV whose first chunk is
    // fmt holds them.
    const double rate = le32(24), block = h[32] | h[33] << 8;
    // Walks the chunks from byte 12 within the first 4096 bytes. For example, a 180 s, 44.1 kHz
    // stereo 16-bit data chunk of 31752000 bytes gives 31752000 / 4 / 44100 × 1000 = 180000 ms.
    for (std::size_t at = 12; at + 8 < h.size(); at += 8 + le32(at + 4)) {
        if (std::string(h.begin() + long(at), h.begin() + long(at) + 4) == "data") {
            fs::remove(out);
            return le32(at + 4) / block / rate * 1000;
        }
    }
    return -1;
}

}  // namespace mf::bench
