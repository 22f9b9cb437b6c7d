// The stepped tone: second k of the song sounds at 300 + 100 k Hz, so what is heard tells
// where in the song the player is. Made by ffmpeg's aevalsrc (see steps.wav among the
// media fixtures and the end-to-end sound test).
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace mf::test {

inline constexpr const char* kToneStepsExpression = "0.5*sin(2*PI*(300+100*floor(t))*t)";

// The second of the stepped tone heard in the 50 ms of `x` (one channel at `rate` Hz)
// before sample `at`; -1 for silence (or before the first 50 ms).
inline int second_heard(const std::vector<double>& x, int rate, std::size_t at) {
    const std::size_t window = std::size_t(rate / 20);
    if (at < window || at > x.size()) return -1;
    double sum = 0;
    int crossings = 0;
    std::size_t first = 0, last = 0;
    for (std::size_t i = at - window; i < at; ++i) {
        sum += x[i] * x[i];
        if (i > at - window && x[i - 1] < 0 && x[i] >= 0) {
            if (crossings++ == 0) first = i;
            last = i;
        }
    }
    if (std::sqrt(sum / double(window)) < 0.02 || crossings < 2) return -1;
    const double hz = (crossings - 1) * double(rate) / double(last - first);
    return int(std::lround((hz - 300) / 100));
}

}  // namespace mf::test
