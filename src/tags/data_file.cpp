/*
 * Reads a file as raw bytes through either an open descriptor or a block held in memory. The
 * length is fixed when the file opens. The position lives in the object and every disk read uses
 * pread at it, so the descriptor's own offset is never used. The first 4096 bytes are read once
 * into head_ and served from there afterwards.
 */
#include "tags/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "text/encoding.h"

namespace mf {

namespace {

constexpr std::int64_t kHeadSize = 4096;

// Up to n bytes at `at` into `out`; fewer at the end of the file or on an error.
std::size_t read_at(int fd, std::uint8_t* out, std::size_t n, std::int64_t at) {
    // Loops because pread may return fewer bytes than asked; it retries on EINTR and stops at end
    // of file (0) or on any other error.
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = ::pread(fd, out + got, n - got, static_cast<off_t>(at) + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

}  // namespace

// The source is left in the not-open state, so its destructor closes nothing.
DataFile::DataFile(DataFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      in_memory_(std::exchange(other.in_memory_, false)),
      memory_(std::move(other.memory_)),
      head_(std::move(other.head_)),
      head_read_(std::exchange(other.head_read_, false)),
      length_(std::exchange(other.length_, -1)),
      position_(std::exchange(other.position_, 0)) {}

DataFile& DataFile::operator=(DataFile&& other) noexcept {
    if (this != &other) {
        // The current descriptor is released before this object takes over the other's.
        close();
        fd_ = std::exchange(other.fd_, -1);
        in_memory_ = std::exchange(other.in_memory_, false);
        memory_ = std::move(other.memory_);
        head_ = std::move(other.head_);
        head_read_ = std::exchange(other.head_read_, false);
        length_ = std::exchange(other.length_, -1);
        position_ = std::exchange(other.position_, 0);
    }
    return *this;
}

DataFile open_data_file(const Text& path) {
    DataFile file;
    if (path.empty()) return file;
    std::string name = os_path_from_text(path);
    // Non-blocking so that a FIFO cannot hold the caller; only regular files count.
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return file;
    struct stat st;
    // Anything but a regular file (a folder, FIFO or device) is closed again and gives the
    // not-open file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return file;
    }
    file.fd_ = fd;
    // A file that grows or shrinks later keeps this length for all clamping.
    file.length_ = st.st_size;
    return file;
}

DataFile data_file_in_memory(Bytes contents) {
    DataFile file;
    file.in_memory_ = true;
    file.length_ = contents.length();
    file.memory_ = std::move(contents);
    return file;
}

std::int64_t DataFile::length() const { return length_; }

void DataFile::move_position(FileOrigin from, std::int64_t offset) {
    if (!is_open()) return;
    // From End with offset -10 on a 100-byte file gives 90; a target past the end is kept, and
    // reads there return empty.
    std::int64_t target = from == FileOrigin::Start ? offset : length_ + offset;
    if (target >= 0) position_ = target;
}

Bytes DataFile::read_bytes(std::int64_t n) {
    if (n <= 0 || !is_open()) return {};
    // Never more than the file holds, so that a claimed size far beyond the end
    // allocates nothing extra.
    std::int64_t count = std::min(n, std::max<std::int64_t>(0, length_ - position_));
    if (count == 0) return {};
    if (in_memory_) {
        Bytes out(memory_.data() + position_, static_cast<std::size_t>(count));
        position_ += count;
        return out;
    }
    // Sized without zeroing: the read fills it, and what it does not fill is cut off.
    ByteVector data(static_cast<std::size_t>(count));
    std::size_t got = 0;
    // If the head read came up short, a position beyond it goes straight to disk.
    if (position_ < kHeadSize) {
        if (!head_read_) {
            head_read_ = true;
            head_.resize(static_cast<std::size_t>(std::min(kHeadSize, length_)));
            head_.resize(read_at(fd_, head_.data(), head_.size(), 0));
        }
        if (position_ < static_cast<std::int64_t>(head_.size())) {
            // Position 4000, n 200, head of 4096: 96 bytes come from the head and the other 104
            // from disk at 4096.
            got = std::min(data.size(), head_.size() - static_cast<std::size_t>(position_));
            std::memcpy(data.data(), head_.data() + position_, got);
            position_ += static_cast<std::int64_t>(got);
        }
    }
    const std::size_t rest = got < data.size() ? read_at(fd_, data.data() + got, data.size() - got, position_) : 0;
    position_ += static_cast<std::int64_t>(rest);
    // Shrinks to what was actually read when the disk gave less than asked.
    data.resize(got + rest);
    return Bytes(std::move(data));
}

bool DataFile::cached(std::int64_t offset) const {
    // Memory blocks, closed files and offsets outside the file have nothing to wait for, so they
    // count as cached.
    if (fd_ < 0 || offset < 0 || offset >= length_) return true;
    std::uint8_t byte;
    iovec one{&byte, 1};
    // With RWF_NOWAIT, the one-byte read succeeds only when the byte is already in the page cache;
    // it does not move position_.
    return ::preadv2(fd_, &one, 1, static_cast<off_t>(offset), RWF_NOWAIT) == 1;
}

void DataFile::will_read(std::int64_t offset, std::int64_t n) const {
    if (fd_ >= 0 && offset >= 0 && n > 0) ::posix_fadvise(fd_, static_cast<off_t>(offset), static_cast<off_t>(n), POSIX_FADV_WILLNEED);
}

bool DataFile::read_data(std::uint8_t* out, int k) {
    Bytes got = read_bytes(k);
    // The position has already moved past the short read.
    if (got.length() < k) return false;
    std::memcpy(out, got.data(), static_cast<std::size_t>(k));
    return true;
}

void DataFile::close() {
    if (fd_ >= 0) ::close(fd_);
    // Resets every field to the not-open state; the destructor and move assignment both rely on
    // this.
    fd_ = -1;
    in_memory_ = false;
    memory_ = {};
    head_ = {};
    head_read_ = false;
    length_ = -1;
    position_ = 0;
}

}  // namespace mf
