// Three-minute sound files for the benchmarks, made once per build tree by sox, lame
// and ffmpeg (MIDI written here), and the decoded length of a file.
#pragma once

#include <string>
#include <vector>

namespace mf::bench {

struct Variant {
    std::string kind;  // mp3, wav, wma, mid
    std::string name;  // what makes it different
    std::string path;
    double true_ms = -1;  // known by construction; else -1
};

// Makes what is missing; exits the program when a tool fails.
std::vector<Variant> bench_files();

// Runs a shell command quietly; exits the program when it fails.
void run(const std::string& command);

// A format 1 MIDI file of eight tracks of eighth notes and, when `tempo_changes`, a
// tempo map that swings between 100 and 140 bpm every 4 bars (else 120 bpm), `seconds`
// long. Returns its true length in ms.
double write_midi(const std::string& path, bool tempo_changes, double seconds);

// Milliseconds that GStreamer's decoders make of the file; -1 on failure.
double decoded_ms(const std::string& path);

}  // namespace mf::bench
