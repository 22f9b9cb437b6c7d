// How large a picture may be: what the skin decodes and what is read of a picture file.
#pragma once

#include <cstdint>

namespace mf {

// The largest picture decoded, by side and by pixel count: enough for a 50-megapixel
// photo, small enough that a forged header cannot make us allocate gigabytes.
inline constexpr int kMaxPictureSide = 16384;
inline constexpr std::int64_t kMaxPicturePixels = std::int64_t{1} << 26;

// The largest picture file read (272 MiB): 4 bytes for each pixel of the largest
// picture, and a sixteenth more for the file's own structure. No PNG, JPEG, GIF, BMP,
// ICO or CUR file that decodes within the pixel limit is larger, not even an
// uncompressed 32-bit BMP or a PNG stored without compression; a larger file is no
// picture the skin can draw, and reading it whole would only cost memory.
inline constexpr std::int64_t kMaxPictureFileBytes = kMaxPicturePixels * 4 + kMaxPicturePixels * 4 / 16;

}  // namespace mf
