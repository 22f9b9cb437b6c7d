// MIDI file reading on arbitrary bytes: the length, and the single-tempo copy, which
// must read back as a MIDI file of the same length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "media/media_length.h"
#include "media/smf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int ms = mf::media::smf_length_ms({data, size});
    const auto copy = mf::media::smf_single_tempo({data, size});
    if (copy.empty()) return 0;
    mf::media::SmfHeader header;
    if (!mf::media::read_smf(copy, header)) std::abort();
    // Gaps beyond a variable-length delta (7.4 hours of 100 us ticks) are shortened.
    if (ms < 3600000 && std::abs(mf::media::smf_length_ms(copy) - ms) > 1) std::abort();
    return 0;
}
