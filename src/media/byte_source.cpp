/*
 * Serves reads by offset either from a span in memory or from an open descriptor. For a
 * descriptor, bytes past the in-memory head come through one owned buffer that pread refills. Each
 * refill replaces the buffer, so spans returned earlier stop being valid. cached() and will_read()
 * probe and prefetch far offsets without moving the window.
 */
#include "media/byte_source.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>

namespace mf::media {

namespace {
constexpr std::size_t kSmallestRead = 4 * 1024;
constexpr std::size_t kLargestReadAhead = 256 * 1024;
}

ByteSpan ByteSource::read(std::size_t at, std::size_t n) {
    if (at >= size_) return {};
    n = std::min(n, size_ - at);
    // A memory-only source (fd_ < 0) answers everything from memory_. A file read lying wholly
    // inside the head costs no system call; one that straddles the head's end goes to the file.
    if (fd_ < 0 || at + n <= memory_.size()) return memory_.subspan(at, n);
    if (at >= buffer_at_ && at + n <= buffer_at_ + buffer_.size())
        return ByteSpan(buffer_).subspan(at - buffer_at_, n);
    // Reading on from the window's end is a scan through the file: read ahead more.
    const bool onward = !buffer_.empty() && at >= buffer_at_ && at <= buffer_at_ + buffer_.size();
    // Each read that starts inside or right at the end of the window doubles the read-ahead (4K,
    // 8K, 16K … up to 256K). Any jump elsewhere resets it to 4K.
    read_ahead_ = onward ? std::min(read_ahead_ * 2, kLargestReadAhead) : kSmallestRead;
    // The buffer is at least n bytes, but never runs past the end of the file.
    buffer_.resize(std::min(std::max(n, read_ahead_), size_ - at));
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t got = ::pread(fd_, buffer_.data() + done, buffer_.size() - done, static_cast<off_t>(at + done));
        // An error or an early end stops the loop, leaving a short buffer; the caller gets fewer
        // bytes, never garbage.
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    buffer_.resize(done);
    buffer_at_ = at;
    return ByteSpan(buffer_).first(std::min(n, done));
}

std::size_t ByteSource::smallest_read() { return kSmallestRead; }

bool ByteSource::cached(std::size_t at) {
    if (fd_ < 0 || at < memory_.size() || at >= size_) return true;
    if (at >= buffer_at_ && at < buffer_at_ + buffer_.size()) return true;
    // A read that fails rather than waits for the disk.
    std::uint8_t byte;
    iovec one{&byte, 1};
    // RWF_NOWAIT makes the read fail instead of blocking when the byte is not in the page cache,
    // so only a one-byte result counts as cached.
    return ::preadv2(fd_, &one, 1, static_cast<off_t>(at), RWF_NOWAIT) == 1;
}

void ByteSource::will_read(std::size_t at, std::size_t n) {
    if (fd_ >= 0 && at < size_) ::posix_fadvise(fd_, static_cast<off_t>(at), static_cast<off_t>(n), POSIX_FADV_WILLNEED);
}

}  // namespace mf::media
