// The bytes of a file by offset: a span in memory, or an open file read through a
// small window (a length needs a few kilobytes of most files, and mapping whole files
// costs more than reading those kilobytes).
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "media/bytes_in.h"

namespace mf::media {

class ByteSource {
public:
    explicit ByteSource(ByteSpan memory) : memory_(memory), size_(memory.size()) {}
    // The file stays open and owned by the caller. `head`, when given, holds the file's
    // first bytes, already read: reads within it cost no system call.
    ByteSource(int fd, std::size_t size, ByteSpan head = {})
        : memory_(head.first(std::min(head.size(), size))), fd_(fd), size_(size) {}

    std::size_t size() const { return size_; }
    // Up to n bytes at `at`: fewer at the end of the file or when reading fails, none
    // past the end. Valid until the next call.
    ByteSpan read(std::size_t at, std::size_t n);

    // True when the byte at `at` can be read without waiting for the disk.
    bool cached(std::size_t at);
    // Tells the system that the n bytes at `at` will be read soon, so that the disk
    // reads places spread over a file together rather than one after the other.
    void will_read(std::size_t at, std::size_t n);
    // The bytes one read() at `at` fetches from the file at the least.
    static std::size_t smallest_read();

private:
    ByteSpan memory_;  // the whole file, or the head of an open file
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
