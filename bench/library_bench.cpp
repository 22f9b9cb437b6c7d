// The start-up scan and tag reading on a library that looks like a real one
// (bench_library.h), ours beside TagLib and a floor, in interleaved rounds (medians):
//
//   scan     the program itself (mf_scan_probe, offscreen) filling its playlist from a
//            music folder of 1,000 files and of 10,000 names, timed from the loading label
//            showing to the loader's last row; beside TagLib reading tags and length of
//            every file of the folder in one thread, and a floor that opens each file,
//            reads its ID3v1 block, its ID3v2 tag and the first 4 KB after it, and closes
//            it. Cold: every file's cached pages dropped first; warm: as the last round
//            left them. Also the window thread's longest stall and the memory with the rows.
//   tags     ReadTagsOfFile per file (warm) against TagLib reading tags only, and a floor
//            that opens each file, makes the reads ReadTagsOfFile makes and closes it.
//
// Usage: library_bench [rounds (default 7)] [scan|tags (default both)] [one method of tags, for profiling]
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/audioproperties.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench_library.h"
#include "tags_floor.h"
#include "tags/tag_reader.h"
#include "text/encoding.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using mf::bench::Library;

std::size_t sink = 0;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The names of a folder's MP3 files, as the loader's search finds them (case ignored).
std::vector<std::string> mp3_files(const std::string& folder) {
    std::vector<std::string> out;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        const std::size_t n = std::strlen(e->d_name);
        if (n > 4 && ::strcasecmp(e->d_name + n - 4, ".mp3") == 0) out.push_back(folder + "/" + e->d_name);
    }
    ::closedir(d);
    return out;
}

// ---- per file -----------------------------------------------------------------

void tags_ours(const std::string& path) {
    const mf::TagRecord r = mf::ReadTagsOfFile(mf::text_from_utf8(path));
    sink += static_cast<std::size_t>(r.title().length() + r.artist().length() + r.album().length());
}

void tags_taglib(const std::string& path) {
    TagLib::MPEG::File file(path.c_str(), false);
    if (TagLib::Tag* tag = file.tag()) sink += tag->title().size() + tag->artist().size() + tag->album().size();
}

void tags_and_length_taglib(const std::string& path) {
    TagLib::MPEG::File file(path.c_str(), true, TagLib::AudioProperties::Average);
    if (TagLib::Tag* tag = file.tag()) sink += tag->title().size() + tag->artist().size() + tag->album().size();
    if (TagLib::AudioProperties* p = file.audioProperties()) sink += static_cast<std::size_t>(p->lengthInMilliseconds());
}

void tags_floor(const std::string& path) { sink += mf::bench::read_tags_floor(path); }

// What a scan must read at the least: the ID3v1 block, the ID3v2 tag and the first
// frames after it.
void scan_floor(const std::string& path) {
    static thread_local std::vector<std::uint8_t> buffer;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return;
    struct stat st;
    ::fstat(fd, &st);
    std::uint8_t block[128], head[10];
    ssize_t got = ::pread(fd, block, 128, st.st_size - 128);
    got += ::pread(fd, head, 10, 0);
    const std::size_t tag = std::memcmp(head, "ID3", 3) == 0 ? mf::bench::id3v2_tag_size(head) : 0;
    buffer.resize(tag + 4096);
    got += ::pread(fd, buffer.data(), buffer.size(), 0);
    sink += static_cast<std::size_t>(got);
    ::close(fd);
}

// ---- the scan -----------------------------------------------------------------------

struct ScanResult {
    double ms = 0;
    std::map<std::string, double> values;  // the probe's report
};

ScanResult scan_in_process(const std::string& folder, void (*read)(const std::string&)) {
    const auto t = Clock::now();
    for (const auto& path : mp3_files(folder)) read(path);
    return {ms_since(t), {}};
}

// The program, on its own, with `folder` as its music folder.
ScanResult scan_with_program(const std::string& folder) {
    char home_pattern[] = "/tmp/mf_library_bench_XXXXXX";
    if (!::mkdtemp(home_pattern)) std::exit(1);
    const std::string home = home_pattern;
    fs::create_directory_symlink(folder, home + "/Music");
    fs::create_directories(home + "/.config");
    fs::create_directories(home + "/run");
    fs::permissions(home + "/run", fs::perms::owner_all);
    const std::string command = "env HOME='" + home + "' XDG_CONFIG_HOME='" + home + "/.config' XDG_MUSIC_DIR='" +
                                folder + "' XDG_RUNTIME_DIR='" + home + "/run' QT_QPA_PLATFORM=offscreen " +
                                "MF_PLAYER_AUDIO_SINK=fakesink '" MF_SCAN_PROBE "' 2>/dev/null";
    ScanResult r;
    FILE* out = ::popen(command.c_str(), "r");
    char name[64];
    double value;
    while (out && std::fscanf(out, "%63s %lf", name, &value) == 2) r.values[name] = value;
    if (out) ::pclose(out);
    fs::remove_all(home);
    if (!r.values.count("loader_ms")) {
        std::fprintf(stderr, "the probe reported nothing: %s\n", command.c_str());
        std::exit(1);
    }
    r.ms = r.values["loader_ms"];
    return r;
}

void drop(const std::vector<std::string>& files) {
    for (const auto& f : files) mf::bench::drop_cached_pages(f);
}

void scan_rows(const Library& lib, int rounds) {
    std::printf("\nstart-up scan to the loader's last row (median of %d interleaved rounds):\n", rounds);
    std::printf("  %-13s %9s %9s %9s %8s  %7s %9s %9s\n", "", "ours ms", "TagLib ms", "floor ms", "ours/TL", "target",
                "stall ms", "RSS MB");
    for (const bool cold : {true, false}) {
        for (const int n : {1000, 10000}) {
            const std::string& folder = n == 1000 ? lib.folder_1000 : lib.folder_10000;
            const auto& files = n == 1000 ? lib.files_1000 : lib.files_10000;
            std::vector<double> ours, taglib, floor, stall, rss, from_start, to_loading;
            if (!cold) scan_in_process(folder, scan_floor);  // warm the pages
            for (int r = 0; r < rounds; ++r) {
                if (cold) drop(files);
                const ScanResult o = scan_with_program(folder);
                if (o.values.at("rows") != files.size())
                    std::fprintf(stderr, "the program listed %.0f rows of %zu\n", o.values.at("rows"), files.size());
                ours.push_back(o.ms);
                stall.push_back(o.values.at("longest_stall_ms"));
                rss.push_back(o.values.at("rss_kb") / 1024);
                from_start.push_back(o.values.at("start_to_last_row_ms"));
                to_loading.push_back(o.values.at("start_to_loading_ms"));
                if (cold) drop(files);
                taglib.push_back(scan_in_process(folder, tags_and_length_taglib).ms);
                if (cold) drop(files);
                floor.push_back(scan_in_process(folder, scan_floor).ms);
            }
            const double o = median(ours), t = median(taglib);
            std::printf("  %5d %-7s %9.1f %9.1f %9.1f %7.2fx  >= 1.5x %9.1f %9.1f   (from main(): %.1f ms, %.1f of "
                        "them before the loader)\n",
                        n, cold ? "cold" : "warm", o, t, median(floor), t / o, *std::max_element(stall.begin(), stall.end()),
                        median(rss), median(from_start), median(to_loading));
        }
    }
}

void tag_rows(const Library& lib, int rounds, const std::string& only_method) {
    using Reader = void (*)(const std::string&);
    struct Method {
        const char* name;
        Reader read;
        std::vector<double> us;
    } methods[] = {{"ReadTagsOfFile", tags_ours, {}}, {"TagLib (tags)", tags_taglib, {}}, {"floor", tags_floor, {}}};
    const auto& files = lib.files_1000;
    auto runs = [&](const Method& m) { return only_method.empty() || only_method == m.name; };
    for (auto& m : methods)
        if (runs(m))
            for (const auto& f : files) m.read(f);  // warm the pages and the code
    for (int r = 0; r < rounds; ++r)
        for (auto& m : methods) {
            if (!runs(m)) continue;
            const auto t = Clock::now();
            for (const auto& f : files) m.read(f);
            m.us.push_back(ms_since(t) * 1000 / double(files.size()));
        }
    std::printf("\ntag reading per file, warm, %zu files (median of %d interleaved rounds):\n", files.size(), rounds);
    for (auto& m : methods) std::printf("  %-15s %7.2f us/file\n", m.name, median(m.us));
    const double ours = median(methods[0].us), taglib = median(methods[1].us), floor = median(methods[2].us);
    std::printf("  TagLib / ours: %.2fx (target >= 3x); ours / floor: %.2fx (target <= 1.5x)\n", taglib / ours,
                ours / floor);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string only = argc > 2 ? argv[2] : "";
    const Library lib = mf::bench::bench_library();
    std::uintmax_t bytes = 0;
    for (const auto& f : lib.files_1000) bytes += fs::file_size(f);
    std::printf("library: %zu files, %.2f GB (%s); %zu names linked to them (%s)\n", lib.files_1000.size(),
                double(bytes) / 1e9, lib.folder_1000.c_str(), lib.files_10000.size(), lib.folder_10000.c_str());
    if (only.empty() || only == "tags") tag_rows(lib, rounds, argc > 3 ? argv[3] : "");
    if (only.empty() || only == "scan") scan_rows(lib, rounds);
    return sink == 42 ? 2 : 0;
}
