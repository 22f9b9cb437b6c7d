// The data-file operations the tag reader uses: a file opened read-only as raw bytes,
// its length, moving the read position, and reading n bytes.
//
// The file's length is taken once, when it is opened.
//
// A DataFile that did not open stands for file number 0: its length reads as
// -1, moves do nothing, reads give nothing and closing it does nothing. A DataFile can
// also stand over a block in memory, read exactly as a file of those bytes would be.
#pragma once

#include <cstdint>

#include "text/text.h"

namespace mf {

enum class FileOrigin { Start, End };

class DataFile {
public:
    DataFile() = default;  // the file that did not open
    ~DataFile() { close(); }
    DataFile(DataFile&& other) noexcept;
    DataFile& operator=(DataFile&& other) noexcept;
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    bool is_open() const { return fd_ >= 0 || in_memory_; }
    // The system's descriptor of an open file; -1 for none (or a block in memory).
    int descriptor() const { return fd_; }
    // True when the byte at `offset` can be read without waiting for the disk.
    bool cached(std::int64_t offset) const;
    // Tells the system that the n bytes at `offset` will be read soon, so that the disk
    // can read them while other reads are waited for.
    void will_read(std::int64_t offset, std::int64_t n) const;

    // The file's length in bytes; -1 when it is not open.
    std::int64_t length() const;
    // Moves the next read to `offset` bytes from the start or the end. A position
    // before the start leaves the position where it was.
    void move_position(FileOrigin from, std::int64_t offset);
    // Up to n bytes from the current position, fewer when the file ends sooner.
    Bytes read_bytes(std::int64_t n);
    // The next k bytes into `out`; false (and the position moved past what was read)
    // on a short read.
    bool read_data(std::uint8_t* out, int k);
    void close();

private:
    friend DataFile open_data_file(const Text& path);
    friend DataFile data_file_in_memory(Bytes contents);

    int fd_ = -1;
    bool in_memory_ = false;
    Bytes memory_;
    // The file's first bytes, read once by the first read that starts among them: the
    // tag tests read there several times in small pieces.
    ByteVector head_;
    bool head_read_ = false;
    // The length taken when the file was opened, and the read position, kept here so
    // that moving costs no system call.
    std::int64_t length_ = -1;
    std::int64_t position_ = 0;
};

// Opens an existing regular file read-only, never creating one. `path` is converted
// to the system's UTF-8. Gives a file that is not open for an empty path, a missing
// file, a folder or a device, or a file that cannot be read.
DataFile open_data_file(const Text& path);
// A file made of the given bytes.
DataFile data_file_in_memory(Bytes contents);

}  // namespace mf
