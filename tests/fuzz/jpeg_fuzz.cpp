// Feeds arbitrary bytes to the JPEG decoder: it must fail cleanly, never exit or crash.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "backend/qt/jpeg_decode.h"

namespace {

class VectorTarget final : public mf::qt::JpegTarget {
public:
    std::uint8_t* allocate(int width, int height, std::ptrdiff_t& stride) override {
        // Large pictures are refused here only to keep the runs fast.
        if (static_cast<std::int64_t>(width) * height > 4 * 1024 * 1024) return nullptr;
        pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
        stride = static_cast<std::ptrdiff_t>(width) * 4;
        return pixels.data();
    }
    std::vector<std::uint8_t> pixels;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    VectorTarget target;
    mf::qt::decode_jpeg(data, size, target);
    return 0;
}
