// RIFF/WAVE chunk reading on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "media/media_length.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mf::media::wav_length_ms({data, size});
    return 0;
}
