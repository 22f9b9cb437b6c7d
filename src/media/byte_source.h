// The bytes of a file by offset: a span in memory, or an open file read through a
// small window (a length needs a few kilobytes of most files, and mapping whole files
// costs more than reading those kilobytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/bytes_in.h"

namespace mf::media {

class ByteSource {
public:
    explicit ByteSource(ByteSpan memory) : memory_(memory), size_(memory.size()) {}
    // The file stays open and owned by the caller.
    ByteSource(int fd, std::size_t size) : fd_(fd), size_(size) {}

    std::size_t size() const { return size_; }
    // Up to n bytes at `at`: fewer at the end of the file or when reading fails, none
    // past the end. Valid until the next call.
    ByteSpan read(std::size_t at, std::size_t n);

private:
    ByteSpan memory_;
    int fd_ = -1;
    std::size_t size_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::size_t buffer_at_ = 0;
    std::size_t read_ahead_ = 0;
};

// The readers, on either kind of source; 0 when they cannot tell.
int mp3_length_ms(ByteSource& file);
int wav_length_ms(ByteSource& file);
int asf_length_ms(ByteSource& file);

}  // namespace mf::media
