// MPEG audio frame headers (layers I-III, MPEG 1, 2 and 2.5).
#pragma once

#include <cstddef>
#include <optional>

#include "media/bytes_in.h"

namespace mf::media {

struct FrameHeader {
    int version = 0;  // 1, 2, or 25 for MPEG 2.5
    int layer = 0;    // 1..3
    int bitrate_kbps = 0;
    int sample_rate = 0;
    int samples = 0;  // per frame
    std::size_t size = 0;  // bytes, header included
    bool mono = false;
};

// The header at `at`, or nothing when the four bytes there are no valid header
// (free-format bitrate counts as invalid: its frame size cannot be known).
std::optional<FrameHeader> frame_header_at(ByteSpan s, std::size_t at);

// True when `b` could be the frame after `a` in the same stream.
inline bool same_stream(const FrameHeader& a, const FrameHeader& b) {
    return a.version == b.version && a.layer == b.layer && a.sample_rate == b.sample_rate;
}

// The first frame at or after `from` (before `end`, within `limit` bytes) whose
// successor starts where it ends, or that ends exactly at `end`; `end` when none.
std::size_t find_frame(ByteSpan s, std::size_t from, std::size_t end, std::size_t limit);

}  // namespace mf::media
