// Reads what the sound server's monitor recorded while the real program played the
// stepped tone (second k at 300 + 100 k Hz), and checks it against the marks the script
// took of its clicks: "name frame" lines, frame = frames recorded when it clicked.
// Usage: heard_steps RAW_44100_STEREO_S16 MARKS; prints what was heard, exits 1 on a fault.
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "support/real_time_capture.h"
#include "support/tone_steps.h"

namespace {

constexpr int kRate = 44100;
constexpr long kMs = kRate / 1000;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: heard_steps RAW MARKS\n");
        return 2;
    }
    const auto heard = mf::test::read_raw_stereo(argv[1]);
    std::map<std::string, long> mark;
    std::ifstream marks(argv[2]);
    std::string name;
    long frame = 0;
    while (marks >> name >> frame) mark[name] = frame;
    for (const char* m : {"play", "pause", "thumb_paused", "percent_paused", "resume", "seek", "thumb_played",
                          "percent_played", "close"})
        if (!mark.count(m)) {
            std::printf("FAIL: no mark %s\n", m);
            return 1;
        }
    // The second heard `ms` after a mark (in the 50 ms before that moment).
    auto at = [&](const std::string& m, long ms) {
        const long frame = mark[m] + ms * kMs;
        return frame < 0 ? -1 : mf::test::second_heard(heard[0], kRate, std::size_t(frame));
    };
    // What was heard, every 250 ms from the play on: for the log.
    std::printf("heard (second of the song, - for silence, every 250 ms):");
    for (long f = mark["play"]; f < long(heard[0].size()); f += 250 * kMs) {
        const int s = mf::test::second_heard(heard[0], kRate, std::size_t(f));
        std::printf(s < 0 ? " -" : " %d", s);
    }
    std::printf("\n");

    int faults = 0;
    auto expect = [&](bool ok, const std::string& what) {
        if (!ok) ++faults;
        std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
    };
    // The first second heard between two moments (ms after a mark); -1 for none.
    auto first_heard = [&](const std::string& m, long from, long to) {
        for (long ms = from; ms <= to; ms += 10)
            if (at(m, ms) >= 0) return at(m, ms);
        return -1;
    };
    expect(first_heard("play", 0, 2000) == 0, "the song starts at its start");
    // The pause takes effect a little after its mark: where the sound stops. What was
    // heard 60 ms before that, which can lie before the mark when the pause was quick.
    long stopped = -1;
    for (long ms = 0; ms <= 1500 && stopped < 0; ms += 10)
        if (at("pause", ms) < 0) stopped = ms;
    const int paused_in = stopped >= 0 ? at("pause", stopped - 60) : -1;
    expect(paused_in >= 1, "it played on to second " + std::to_string(paused_in) + " before the pause");
    bool silent = stopped >= 0;
    for (long ms = stopped + 60; mark["pause"] + ms * kMs < mark["resume"]; ms += 50)
        silent = silent && at("pause", ms) < 0;
    expect(silent, "silence while paused");
    // The progress slider shows the second that was heard (10 % a second, +-4 for the
    // thumb's pixels and the second's ends).
    auto shows = [&](const std::string& percent, int second) {
        return mark[percent] >= second * 10 - 4 && mark[percent] <= (second + 1) * 10 + 4;
    };
    expect(shows("percent_paused", paused_in),
           "the progress slider at " + std::to_string(mark["percent_paused"]) + " % while paused");
    const int resumed_in = first_heard("resume", 0, 1500);
    expect(resumed_in == paused_in || resumed_in == paused_in + 1,
           "it resumes where it paused (second " + std::to_string(resumed_in) + ")");
    bool seven = false;
    for (long ms = 0; ms <= 1500; ms += 10) seven = seven || at("seek", ms) == 7;
    expect(seven, "the seek to 70 % is heard at second 7");
    const int played_in = at("thumb_played", 0);
    expect(played_in == 8 || played_in == 9, "it plays on from there (second " + std::to_string(played_in) + ")");
    expect(shows("percent_played", played_in),
           "the progress slider at " + std::to_string(mark["percent_played"]) + " % then");
    bool quiet = true;
    for (long ms = 2000; mark["close"] + ms * kMs < long(heard[0].size()); ms += 50) quiet = quiet && at("close", ms) < 0;
    expect(quiet, "silence after the close");
    return faults ? 1 : 0;
}
