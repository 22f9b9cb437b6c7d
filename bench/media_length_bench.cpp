// Lengths of 1,000 files of each kind, warm, by our readers and by GstDiscoverer on the
// same files in the same run: files per second, the ratio, and each one's error
// against the true length (the decoded one where the file does not tell it up front).
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "bench_files.h"
#include "media/media_length.h"
#include "text/encoding.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFilesPerKind = 1000;
// GstDiscoverer synthesises MIDI to find its length (seconds per file): a sample of them.
constexpr int kDiscoveredMidiFiles = 20;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

int discoverer_ms(GstDiscoverer* discoverer, const std::string& path) {
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri, nullptr);
    g_free(uri);
    if (!info) return -1;
    const GstClockTime ns = gst_discoverer_info_get_duration(info);
    g_object_unref(info);
    return GST_CLOCK_TIME_IS_VALID(ns) ? int((ns + GST_MSECOND / 2) / GST_MSECOND) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    gst_init(&argc, &argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const auto variants = mf::bench::bench_files();

    // 1,000 names per kind, spread evenly over its variants (hard links: the same bytes,
    // warm in the page cache, as a library of many songs is after the first scan).
    const fs::path links = fs::path(MF_BENCH_DIR) / "links";
    std::map<std::string, std::vector<std::pair<std::string, const mf::bench::Variant*>>> kinds;
    std::map<std::string, int> variants_of_kind;
    for (const auto& v : variants) ++variants_of_kind[v.kind];
    for (const auto& v : variants) {
        const int n = kFilesPerKind / variants_of_kind[v.kind];
        for (int i = 0; i < n; ++i) {
            const fs::path link = links / v.kind / (fs::path(v.path).stem().string() + "-" + std::to_string(i) +
                                                    fs::path(v.path).extension().string());
            fs::create_directories(link.parent_path());
            if (!fs::exists(link)) fs::create_hard_link(v.path, link);
            kinds[v.kind].push_back({link.string(), &v});
        }
    }

    GstDiscoverer* discoverer = gst_discoverer_new(30 * GST_SECOND, nullptr);
    std::printf("%-4s %-36s %10s %10s %10s\n", "kind", "file", "true ms", "ours ms", "discov ms");
    for (const auto& v : variants) {
        const double truth = v.true_ms >= 0 ? v.true_ms : mf::bench::decoded_ms(v.path);
        std::printf("%-4s %-36s %10.1f %10d %10d\n", v.kind.c_str(), v.name.c_str(), truth,
                    mf::media_file_length_ms(mf::text_from_utf8(v.path)), discoverer_ms(discoverer, v.path));
    }

    std::printf("\n%-4s %14s %14s %10s %14s %14s\n", "kind", "ours files/s", "discov files/s", "ratio", "ours us/file",
                "discov us/file");
    for (auto& [kind, files] : kinds) {
        for (auto& f : files) mf::media_file_length_ms(mf::text_from_utf8(f.first));  // warm
        double best = 1e9;
        long long sum = 0;
        for (int round = 0; round < 5; ++round) {
            const auto t = Clock::now();
            for (auto& f : files) sum += mf::media_file_length_ms(mf::text_from_utf8(f.first));
            best = std::min(best, seconds_since(t));
        }
        const std::size_t sample = kind == "mid" ? kDiscoveredMidiFiles : files.size();
        const auto t = Clock::now();
        for (std::size_t i = 0; i < sample; ++i) sum += discoverer_ms(discoverer, files[i * (files.size() / sample)].first);
        const double theirs = seconds_since(t) / double(sample);
        const double ours = best / double(files.size());
        std::printf("%-4s %14.0f %14.1f %9.1fx %14.1f %14.1f%s\n", kind.c_str(), 1 / ours, 1 / theirs, theirs / ours,
                    ours * 1e6, theirs * 1e6, sample < files.size() ? "  (GstDiscoverer on a sample)" : "");
        if (sum == 42) std::printf(" ");
    }
    g_object_unref(discoverer);
    return 0;
}
