// JPEG decoding through libjpeg, free of Qt so that it can be fuzzed on its own.
// Errors never end the process: libjpeg's error exit is turned into a failed result.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/picture_limits.h"

namespace mf::qt {

// Largest picture accepted (runtime/picture_limits.h).
using mf::kMaxPictureSide;
using mf::kMaxPicturePixels;

// Where the decoded pixels go. allocate() is called once, with the picture's size,
// and returns rows of 4 bytes per pixel (B, G, R, 0xFF in memory: a little-endian
// 0xffRRGGBB), each row `stride` bytes from the last; nullptr refuses the picture.
class JpegTarget {
public:
    virtual std::uint8_t* allocate(int width, int height, std::ptrdiff_t& stride) = 0;

protected:
    ~JpegTarget() = default;
};

// True when the bytes begin like a JPEG file (SOI marker followed by a marker).
bool looks_like_jpeg(const std::uint8_t* data, std::size_t size);

// Decodes a baseline or progressive JPEG (grey, YCbCr, RGB, CMYK or YCCK) into the
// target. False for anything else: no JPEG, a corrupt or truncated file, a picture
// beyond the size limits. After false the target's pixels are meaningless.
bool decode_jpeg(const std::uint8_t* data, std::size_t size, JpegTarget& target);

}  // namespace mf::qt
