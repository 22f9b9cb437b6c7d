// The runtime's costs the player depends on: filling the playlist model with 10,000
// rows (deferred layout, one refresh), reading a configuration value, and one file
// search over a folder of 2,000 files.
#include <benchmark/benchmark.h>

#include <string>

#include "runtime/list_control.h"
#include "runtime/profile.h"
#include "runtime/services.h"
#include "support/temp_home.h"
#include "text/encoding.h"

namespace {

// Each iteration builds a fresh list and inserts its eight columns, so the time includes making
// the control as well as the 10,000 appends.
void BM_ListAppend10000RowsAndRefresh(benchmark::State& state) {
    const mf::Text path("/home/user/Music/some rather long file name of a song.mp3");
    for (auto _ : state) {
        mf::ListControl list(mf::ControlType::List, "PlaylistView", "list");
        for (int c = 1; c <= 8; ++c) list.insert_column(c, {mf::Text("col"), 50});
        int repaints = 0;
        // Counts every change notification the list raises; handing the count to DoNotOptimize
        // keeps the handler and its calls from being dropped as unused work.
        list.changed = [&](mf::Control&, mf::Change) { ++repaints; };
        for (int i = 0; i < 10000; ++i) {
            int r = list.add_row(true);
            list.set_cell_image(r, 1, 1);
            list.set_cell_text(r, 2, path);
            list.set_cell_text(r, 3, "Title");
            list.set_cell_text(r, 4, "Artist");
            list.set_cell_text(r, 5, "Album");
            list.set_cell_text(r, 6, "03:45");
            list.set_cell_image(r, 7, 4);
            list.set_cell_image(r, 8, 5);
        }
        // One refresh after all rows, so the per-row work plus a single final refresh is what each
        // iteration measures.
        list.refresh();
        benchmark::DoNotOptimize(repaints);
    }
}
BENCHMARK(BM_ListAppend10000RowsAndRefresh)->Unit(benchmark::kMillisecond);

// The file is written once with four keys before timing; each iteration only reads, and "200" is
// what read_config_value is given to fall back on.
void BM_ReadConfigValue(benchmark::State& state) {
    mf::test::TempHome home;
    const std::string file = home.config() + "/config.ini";
    const mf::Text path = mf::text_from_utf8(file), section = mf::text_from_utf8("设置");
    for (const char* key : {"背景图片", "随机播放", "循环播放", "透明度"}) {
        mf::write_config_value(path, section, mf::text_from_utf8(key), "value");
    }
    const mf::Text key = mf::text_from_utf8("透明度");
    for (auto _ : state) benchmark::DoNotOptimize(mf::read_config_value(path, section, key, "200"));
}
BENCHMARK(BM_ReadConfigValue)->Unit(benchmark::kMicrosecond);

void BM_FileSearch2000Files(benchmark::State& state) {
    mf::test::TempHome home;
    // Odd i gives ".mp3" and even i gives ".wav", so there are 1,000 empty files of each.
    for (int i = 0; i < 2000; ++i) mf::test::write_file(home.music() + "/song " + std::to_string(i) + (i % 2 ? ".mp3" : ".wav"), "");
    // The pattern's extension is upper case and the files' are lower case, so how many names match
    // depends on how next_matching_file compares case.
    const mf::Text pattern = mf::text_from_utf8(home.music() + "/*.MP3");
    for (auto _ : state) {
        mf::FileSearch search;
        int n = 0;
        // The first call carries the pattern; later calls pass an empty Text to continue the same
        // search, and an empty name ends the loop.
        for (mf::Text name = search.next_matching_file(pattern); !name.empty(); name = search.next_matching_file({})) ++n;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_FileSearch2000Files)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
