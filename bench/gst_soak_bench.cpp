// Memory over a long run: short songs of every kind (MP3, WAV, WMA, MIDI) played one
// after another as the player's loop play does (stop, close, open, play, volume, a poll
// every 100 ms until the end) on a real-time fake sink. Prints the resident memory, the
// open descriptors and the threads every tenth of the run, and the end against what the
// first song of each kind cost.
// Usage: gst_soak_bench [songs, 200] [seconds per song, 1]
#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "backend/gst/gst_media_device.h"
#include "bench_files.h"
#include "runtime/media_play.h"
#include "text/encoding.h"

using namespace std::chrono_literals;

namespace {

// A field of /proc/self/status ("VmRSS", "Threads"), as a number.
long status_field(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key.substr(0, key.size() - 1) == name) {
            in >> value;
            return value;
        }
        in.ignore(1 << 10, '\n');
    }
    return -1;
}

int open_descriptors() {
    int n = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') ++n;
        closedir(dir);
    }
    return n - 1;  // the listing's own
}

// Three files of each kind, `seconds` long, in the order mp3, wav, wma, mid, mp3, ...
std::vector<std::string> soak_files(double seconds) {
    const std::string dir = std::string(MF_BENCH_DIR) + "/soak";
    std::filesystem::create_directories(dir);
    std::vector<std::string> kinds[4];
    for (int i = 0; i < 3; ++i) {
        const std::string base = dir + "/" + std::to_string(i) + "-" + std::to_string(int(seconds * 1000));
        const std::string wav = base + ".wav";
        if (!std::filesystem::exists(wav))
            mf::bench::run("sox -R -n -r 44100 -c 2 -b 16 '" + wav + "' synth " + std::to_string(seconds) +
                           " sine " + std::to_string(330 + 110 * i) + " vol 0.3");
        if (!std::filesystem::exists(base + ".mp3")) mf::bench::run("lame --quiet -b 128 '" + wav + "' '" + base + ".mp3'");
        if (!std::filesystem::exists(base + ".wma"))
            mf::bench::run("ffmpeg -v error -y -i '" + wav + "' -c:a wmav2 -b:a 128k -f asf '" + base + ".wma'");
        mf::bench::write_midi(base + ".mid", i != 1, seconds);
        kinds[0].push_back(base + ".mp3");
        kinds[1].push_back(wav);
        kinds[2].push_back(base + ".wma");
        kinds[3].push_back(base + ".mid");
    }
    std::vector<std::string> out;
    for (int i = 0; i < 3; ++i)
        for (auto& k : kinds) out.push_back(k[std::size_t(i)]);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int songs = argc > 1 ? std::atoi(argv[1]) : 200;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 1.0;
    const auto files = soak_files(seconds);
    const long idle_kb = status_field("VmRSS");
    const long idle_threads = status_field("Threads");
    std::printf("%d songs of %.1f s (mp3, wav, wma, mid in turn) on fakesink sync=true\n", songs, seconds);
    std::printf("idle: RSS %.1f MB, %d descriptors, %ld threads\n", idle_kb / 1024.0, open_descriptors(), idle_threads);
    std::printf("%6s %9s %6s %8s\n", "songs", "RSS MB", "fds", "threads");

    mf::MediaPlay media(std::make_unique<mf::GstMediaDevice>("fakesink sync=true"));
    media.set_volume(50, 50);
    long first_of_each_kb = 0, first_threads = 0;
    const int every = std::max(songs / 10, 1);
    for (int n = 1; n <= songs; ++n) {
        const std::string& file = files[std::size_t(n - 1) % files.size()];
        media.stop();
        media.close();
        if (!media.open(mf::text_from_utf8(file))) std::printf("open failed: %s\n", file.c_str());
        media.play(-1);
        media.set_volume(50, 50);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds * 3 + 5);
        while (media.position_ms() != media.length_ms() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(100ms);
        media.stop();
        if (n == 4) {
            first_of_each_kb = status_field("VmRSS");
            first_threads = status_field("Threads");
            std::printf("after one song of each kind: RSS %.1f MB, %ld threads\n", first_of_each_kb / 1024.0,
                        first_threads);
        }
        if (n % every == 0)
            std::printf("%6d %9.1f %6d %8ld\n", n, status_field("VmRSS") / 1024.0, open_descriptors(),
                        status_field("Threads"));
    }
    media.close();
    const long end_kb = status_field("VmRSS");
    std::printf("end: RSS %.1f MB = %.2fx the RSS after one song of each kind (target <= 1.2x); threads %ld "
                "(%ld then)\n",
                end_kb / 1024.0, double(end_kb) / double(first_of_each_kb), status_field("Threads"), first_threads);
    return 0;
}
