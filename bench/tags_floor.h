// The floor of tag reading, shared by the tag benchmarks: the reads ReadTagsOfFile makes
// (the same system calls: pread at the same offsets and sizes), with nothing parsed but
// what decides how much to read: the ID3v1 block; without one, the file's first 4 KB and
// the rest of the ID3v2 tag.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace mf::bench {

// The size of an ID3v2 tag with its header, from the header's synchsafe size.
inline std::size_t id3v2_tag_size(const std::uint8_t* h) {
    return (std::size_t(h[6] & 0x7F) << 21 | std::size_t(h[7] & 0x7F) << 14 | std::size_t(h[8] & 0x7F) << 7 |
            (h[9] & 0x7F)) + 10;
}

// Returns the number of bytes read (0 when the file cannot be opened).
inline std::size_t read_tags_floor(const std::string& path) {
    static thread_local std::vector<std::uint8_t> buffer;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return 0;
    struct stat st;
    ::fstat(fd, &st);
    std::uint8_t block[128];
    ssize_t got = ::pread(fd, block, 128, st.st_size - 128);
    if (got != 128 || std::memcmp(block, "TAG", 3) != 0) {
        constexpr std::size_t head = 4096;
        buffer.resize(head);
        got = ::pread(fd, buffer.data(), head, 0);
        const std::size_t tag = got >= 10 && std::memcmp(buffer.data(), "ID3", 3) == 0 ? id3v2_tag_size(buffer.data()) : 0;
        if (tag > head) {
            buffer.resize(tag);
            got += ::pread(fd, buffer.data() + head, tag - head, head);
        }
    }
    ::close(fd);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

}  // namespace mf::bench
