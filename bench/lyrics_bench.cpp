// Parsing a song's lyric file on the window thread: a real lyric file, and files far
// larger than any lyric file (one line of "]", many short lines), whose cost the
// cap on what is read bounds, with the growth of peak memory while parsing.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "player/player.h"
#include "support/sim_platform.h"
#include "support/temp_home.h"

namespace {

// Peak resident memory in MB since the last reset_peak_memory().
double peak_memory_mb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// What the parse is given: a 4 KB UTF-8 lyric file, or 50 MB of hostile text.
std::string lyric_file(int kind) {
    std::string file;
    switch (kind) {
    case 0:  // 60 lines of Chinese lyrics with LF line ends
        for (int i = 0; i < 60; ++i) file += "[0" + std::to_string(i / 60) + ":" + std::to_string(10 + i % 50) + ".25]这是第几行歌词 la la\n";
        break;
    case 1: file = "[00:01]" + std::string(50 << 20, ']'); break;
    case 2:
        while (file.size() < (50u << 20)) file += "[00:01]]]]\r\n";
        break;
    }
    return file;
}

void BM_ParseLyricFile(benchmark::State& state) {
    mf::test::TempHome home;
    mf::test::write_file(home.music() + "/song.lrc", lyric_file(static_cast<int>(state.range(0))));
    mf::test::SimPlatform platform;
    mf::Player player(platform);
    player.g.g_currentSongPath = mf::test::TempHome::text(home.music() + "/song.mp3");
    std::size_t lines = 0;
    reset_peak_memory();
    const double before = peak_memory_mb();
    for (auto _ : state) {
        player.ParseLyricFile();
        lines = player.g.g_lyrics.size();
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["peak_growth_MB"] = peak_memory_mb() - before;
}
BENCHMARK(BM_ParseLyricFile)->Name("Real")->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseLyricFile)->Name("Huge")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
