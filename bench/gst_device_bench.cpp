// The GStreamer device against a bare playbin on the same files in the same run:
// open + preroll per format (median), what is heard of the volume and of a close (the
// latency of a volume change, the level of the first 100 ms of a song started as the
// player starts one, the close after the player's fade), on a real-time file sink and
// on the default output through a private PulseAudio server with a null sink, and the
// CPU time taken while playing a three-minute MP3 in real time.
// Usage: gst_device_bench [seconds of playing, 20]
#include <gst/gst.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <thread>
#include <vector>

#include "backend/gst/gst_media_device.h"
#include "bench_files.h"
#include "runtime/media_play.h"
#include "support/real_time_capture.h"
#ifdef MF_BENCH_SOUND_SERVER
#include "support/sound_server.h"
#endif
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

double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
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

constexpr int kRate = mf::test::RealTimeCapture::kRate;

// A real-time sink's capture in the benchmark's folder.
struct Heard : mf::test::RealTimeCapture {
    Heard() : RealTimeCapture(std::string(MF_BENCH_DIR) + "/heard.raw") {}
};

double rms(const std::vector<double>& x, std::size_t from, std::size_t to) {
    to = std::min(to, x.size());
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += x[i] * x[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

double db(double x) { return 20 * std::log10(std::max(x, 1e-9)); }

// The first frame from `from` on that is not silent.
std::size_t onset(const std::vector<double>& x, std::size_t from) {
    while (from < x.size() && std::abs(x[from]) < 0.01) ++from;
    return from;
}

// Ten volume changes while a sine plays: from the call to the first 5 ms heard at the
// new level (within 1 dB), in ms. The position the device reports at the call is what
// was being heard then, counted from the song's first sample heard.
template <class Capture>
std::vector<double> volume_latencies_ms(const Capture& heard, const std::string& sink, const std::string& sine,
                                        double sine_rms) {
    const std::size_t from = heard.frames();
    std::vector<std::pair<int, int>> changes;  // position at the call, new level
    {
        mf::GstMediaDevice device(sink);
        device.open(mf::text_from_utf8(sine));
        device.play(0);
        std::this_thread::sleep_for(500ms);
        for (int i = 0; i < 10; ++i) {
            const int level = i % 2 ? 1000 : 250;
            changes.emplace_back(device.position_ms(), level);
            device.set_volume(level, level);
            std::this_thread::sleep_for(400ms);
        }
    }
    const auto x = heard.heard()[0];
    const std::size_t start = onset(x, from);
    const std::size_t block = kRate / 200;
    std::vector<double> out;
    for (const auto& [at_ms, level] : changes) {
        const double want = db(sine_rms * level / 1000);
        const std::size_t at = start + std::size_t(at_ms) * kRate / 1000;
        for (std::size_t i = at; i + block <= x.size(); i += block / 5)
            if (std::abs(db(rms(x, i, i + block)) - want) < 1.0) {
                out.push_back(double(i - at) * 1000 / kRate);
                break;
            }
    }
    return out;
}

// Songs closed as the player closes at its end: a fade of one step every 10 ms from
// slider 100 to 0, then the program ends and the device goes with it. From the call of
// the close (after the last step) to its return, and to the last sound heard, in ms.
template <class Capture>
void close_to_silence_ms(const Capture& heard, const std::string& sink, const std::string& sine,
                         std::vector<double>& returned, std::vector<double>& silent) {
    for (int round = 0; round < 5; ++round) {
        auto media = std::make_unique<mf::MediaPlay>(std::make_unique<mf::GstMediaDevice>(sink));
        media->set_volume(100, 100);
        media->open(mf::text_from_utf8(sine));
        media->play(-1);
        media->set_volume(100, 100);
        std::this_thread::sleep_for(500ms);
        for (int n = 99; n >= 0; --n) {
            media->set_volume(n, n);
            std::this_thread::sleep_for(10ms);
        }
        const std::size_t closed_at = heard.frames();
        const auto t = Clock::now();
        media.reset();
        returned.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
        std::this_thread::sleep_for(300ms);  // what is still on its way arrives
        const auto x = heard.heard()[0];
        std::size_t last = closed_at;
        for (std::size_t i = closed_at; i < x.size(); ++i)
            if (x[i] != 0) last = i + 1;
        silent.push_back(double(last - closed_at) * 1000 / kRate);
    }
}

// Songs started as the player starts them, at slider 20: the first 100 ms of each from
// its first sample heard, in dB against the slider's level (RMS and peak, the worst of
// the starts).
template <class Capture>
void first_100ms_levels(const Capture& heard, const std::string& sink, const std::vector<std::string>& songs,
                        double sine_rms, double& rms_db, double& peak_db) {
    std::vector<std::size_t> starts;
    {
        mf::MediaPlay media(std::make_unique<mf::GstMediaDevice>(sink));
        media.set_volume(20, 20);
        for (const auto& song : songs) {
            starts.push_back(heard.frames());
            media.stop();
            media.close();
            media.open(mf::text_from_utf8(song));
            media.play(-1);
            media.set_volume(20, 20);
            std::this_thread::sleep_for(400ms);
        }
    }
    const auto x = heard.heard()[0];
    rms_db = peak_db = -1e9;
    for (std::size_t start : starts) {
        start = onset(x, start);
        const std::size_t end = std::min(x.size(), start + kRate / 10);
        double peak = 0;
        for (std::size_t i = start; i < end; ++i) peak = std::max(peak, std::abs(x[i]));
        rms_db = std::max(rms_db, db(rms(x, start, end)) - db(sine_rms * 0.2));
        peak_db = std::max(peak_db, db(peak) - db(sine_rms * std::sqrt(2.0) * 0.2));
    }
}

std::string median_and_max(const std::vector<double>& v) {
    if (v.empty()) return "not measured";
    char text[64];
    std::snprintf(text, sizeof text, "%.1f ms (max %.1f)", median(v), *std::max_element(v.begin(), v.end()));
    return text;
}

// What is heard of the volume and of a close on one output.
template <class Capture>
void heard_rows(const char* output, const Capture& heard, const std::string& sink,
                const std::string& sine, const std::string& sine_mp3) {
    const double sine_rms = 0.5 / std::sqrt(2.0);
    std::printf("\n%s\n", output);
    const auto latencies = volume_latencies_ms(heard, sink, sine, sine_rms);
    std::printf("  volume change to heard, median of %zu: %s (target <= 50)\n", latencies.size(),
                median_and_max(latencies).c_str());
    double rms_db = 0, peak_db = 0;
    first_100ms_levels(heard, sink, {sine, sine_mp3, sine, sine_mp3, sine}, sine_rms, rms_db, peak_db);
    std::printf("  first 100 ms of 5 songs started at slider 20: RMS %+.2f dB, peak %+.2f dB from the slider's "
                "level (worst; target within 1 dB)\n",
                rms_db, peak_db);
    std::vector<double> returned, silent;
    close_to_silence_ms(heard, sink, sine, returned, silent);
    std::printf("  close after the player's fade, median of %zu: returns in %s, last sound heard %s after the "
                "call\n",
                returned.size(), median_and_max(returned).c_str(), median_and_max(silent).c_str());
}

}  // namespace

int main(int argc, char** argv) {
#ifdef MF_BENCH_SOUND_SERVER
    // Started before any thread, as it sets the environment; the default output finds it.
    const mf::test::SoundServer server;
    unsetenv("MF_PLAYER_AUDIO_SINK");
#endif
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

    // What is heard.
    const std::string dir = MF_BENCH_DIR;
    const std::string sine = dir + "/sine440.wav", sine_mp3 = dir + "/sine440.mp3";
    if (access(sine.c_str(), R_OK) != 0)
        mf::bench::run("sox -n -r 44100 -c 2 -b 16 '" + sine + "' synth 10 sine 440 vol 0.5");
    if (access(sine_mp3.c_str(), R_OK) != 0) mf::bench::run("lame --quiet -b 192 '" + sine + "' '" + sine_mp3 + "'");
    {
        Heard heard;
        heard_rows("a real-time file sink", heard, heard.sink(), sine, sine_mp3);
    }
#ifdef MF_BENCH_SOUND_SERVER
    if (server.running()) {
        mf::test::MonitorCapture heard(dir + "/monitor.raw");
        heard_rows("the default output (nothing set) through a private PulseAudio server's null sink", heard, "",
                   sine, sine_mp3);
    } else {
        std::printf("\nno private PulseAudio server: %s\n", server.error().c_str());
    }
#else
    std::printf("\nbuilt without the tests: no rows through a sound server\n");
#endif

    // CPU while playing: the device at the player's start-up volume, polled ten times a
    // second as the player's poll does (the position, the length twice). The four take
    // turns going first, so that none gains from another's warm-up; the ratio is the
    // median of the rounds' ratios, as other work on the machine comes and goes.
    const std::string mp3 = variants.front().path;
    std::vector<double> ours_cpu, default_cpu, lean_cpu, waking_cpu;
    double poll_seconds = 0;
    long polls = 0;
    auto play_device = [&] {
        mf::GstMediaDevice device("fakesink sync=true");
        device.open(mf::text_from_utf8(mp3));
        const double c0 = process_cpu_seconds();
        device.play(0);
        device.set_volume(500, 500);
        const auto until = Clock::now() + std::chrono::seconds(play_seconds);
        while (Clock::now() < until) {
            const double t0 = thread_cpu_seconds();
            if (device.position_ms() == device.length_ms()) device.length_ms();
            poll_seconds += thread_cpu_seconds() - t0;
            ++polls;
            std::this_thread::sleep_for(100ms);
        }
        ours_cpu.push_back(process_cpu_seconds() - c0);
    };
    // `wake`: the calling thread wakes every 100 ms, as the player's poll timer does,
    // and asks nothing: what the poll's cadence costs by itself.
    auto play_bare = [&](bool audio_only, bool wake, std::vector<double>& cpu) {
        GstElement* playbin = bare_playbin(mp3, "fakesink sync=true", audio_only);
        gst_element_set_state(playbin, GST_STATE_PAUSED);
        gst_element_get_state(playbin, nullptr, nullptr, 10 * GST_SECOND);
        const double c0 = process_cpu_seconds();
        gst_element_set_state(playbin, GST_STATE_PLAYING);
        const auto until = Clock::now() + std::chrono::seconds(play_seconds);
        if (!wake) std::this_thread::sleep_until(until);
        while (Clock::now() < until) std::this_thread::sleep_for(100ms);
        cpu.push_back(process_cpu_seconds() - c0);
        gst_element_set_state(playbin, GST_STATE_NULL);
        gst_object_unref(playbin);
    };
    for (int round = 0; round < kRounds; ++round) {
        for (int turn = 0; turn < 4; ++turn) {
            switch ((round + turn) % 4) {
                case 0: play_device(); break;
                case 1: play_bare(false, false, default_cpu); break;
                case 2: play_bare(true, false, lean_cpu); break;
                default: play_bare(true, true, waking_cpu); break;
            }
        }
    }
    auto ratio = [&](const std::vector<double>& other) {
        std::vector<double> r;
        for (std::size_t i = 0; i < other.size(); ++i) r.push_back(ours_cpu[i] / other[i]);
        return median(r);
    };
    auto percent = [&](const std::vector<double>& cpu) { return 100 * median(cpu) / play_seconds; };
    std::printf("\nCPU while playing %s (%d s, %d rounds, median, %% of one core)\n", variants.front().name.c_str(),
                play_seconds, kRounds);
    std::printf("device, polled as the player  %6.2f%%   (the poll: %.2f us a call)\n", percent(ours_cpu),
                1e6 * poll_seconds / double(std::max(polls, 1L)));
    std::printf("playbin (default flags)       %6.2f%%   device / this: %.2fx (target <= 1.1x)\n",
                percent(default_cpu), ratio(default_cpu));
    std::printf("playbin (audio flag only)     %6.2f%%   device / this: %.2fx\n", percent(lean_cpu),
                ratio(lean_cpu));
    std::printf("the same, woken every 100 ms  %6.2f%%   device / this: %.2fx (the device's own share)\n",
                percent(waking_cpu), ratio(waking_cpu));
    return 0;
}
