// The GStreamer device against a bare playbin on the same files in the same run:
// open + preroll per format (median), and the CPU time taken while playing a
// three-minute MP3 in real time. Usage: gst_device_bench [seconds of playing, 20]
#include <gst/gst.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "backend/gst/gst_media_device.h"
#include "bench_files.h"
#include "text/encoding.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int kOpens = 15;
constexpr int kRounds = 6;

double process_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A playbin with only a file and a sink; `audio_only` also turns off what playbin adds
// by default (its own volume, video and text), the leanest playbin there is.
GstElement* bare_playbin(const std::string& path, const char* sink, bool audio_only = true) {
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    g_object_set(playbin, "uri", uri, "audio-sink", gst_parse_bin_from_description(sink, TRUE, nullptr), nullptr);
    if (audio_only) g_object_set(playbin, "flags", 1 << 1, nullptr);
    g_free(uri);
    return playbin;
}

double bare_open_ms(const std::string& path) {
    GstElement* playbin = bare_playbin(path, "fakesink");
    const auto t = Clock::now();
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    gst_element_get_state(playbin, nullptr, nullptr, 10 * GST_SECOND);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    gst_init(&argc, &argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int play_seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    const auto variants = mf::bench::bench_files();

    std::printf("open + preroll, median of %d (ms)\n%-4s %-36s %10s %10s\n", kOpens, "kind", "file", "device",
                "playbin");
    for (const auto& v : variants) {
        std::vector<double> ours, bare;
        mf::GstMediaDevice device("fakesink");
        for (int i = 0; i < kOpens; ++i) {
            const auto t = Clock::now();
            if (!device.open(mf::text_from_utf8(v.path))) std::printf("open failed: %s\n", v.path.c_str());
            ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
            device.close();
            bare.push_back(bare_open_ms(v.path));
        }
        std::printf("%-4s %-36s %10.2f %10.2f\n", v.kind.c_str(), v.name.c_str(), median(ours), median(bare));
    }

    // CPU while playing: the device polled ten times a second as the player does. The
    // two take turns going first, so that neither gains from the other's warm-up.
    const std::string mp3 = variants.front().path;
    double ours_cpu = 0, default_cpu = 0, lean_cpu = 0;
    auto play_device = [&] {
        mf::GstMediaDevice device("fakesink sync=true");
        device.open(mf::text_from_utf8(mp3));
        const double c0 = process_cpu_seconds();
        device.play(0);
        const auto until = Clock::now() + std::chrono::seconds(play_seconds);
        while (Clock::now() < until) {
            device.position_ms();
            std::this_thread::sleep_for(100ms);
        }
        ours_cpu += process_cpu_seconds() - c0;
    };
    auto play_bare = [&](bool audio_only, double& cpu) {
        GstElement* playbin = bare_playbin(mp3, "fakesink sync=true", audio_only);
        gst_element_set_state(playbin, GST_STATE_PAUSED);
        gst_element_get_state(playbin, nullptr, nullptr, 10 * GST_SECOND);
        const double c0 = process_cpu_seconds();
        gst_element_set_state(playbin, GST_STATE_PLAYING);
        std::this_thread::sleep_for(std::chrono::seconds(play_seconds));
        cpu += process_cpu_seconds() - c0;
        gst_element_set_state(playbin, GST_STATE_NULL);
        gst_object_unref(playbin);
    };
    for (int round = 0; round < kRounds; ++round) {
        for (int turn = 0; turn < 3; ++turn) {
            switch ((round + turn) % 3) {
                case 0: play_device(); break;
                case 1: play_bare(false, default_cpu); break;
                default: play_bare(true, lean_cpu); break;
            }
        }
    }
    const double played = double(kRounds) * play_seconds;
    std::printf("\nCPU while playing %s (%d s, %d times each, %% of one core)\n", variants.front().name.c_str(),
                play_seconds, kRounds);
    std::printf("device                     %6.2f%%\n", 100 * ours_cpu / played);
    std::printf("playbin (default flags)    %6.2f%%   device / this: %.2fx\n", 100 * default_cpu / played,
                ours_cpu / default_cpu);
    std::printf("playbin (audio flag only)  %6.2f%%   device / this: %.2fx\n", 100 * lean_cpu / played,
                ours_cpu / lean_cpu);
    return 0;
}
