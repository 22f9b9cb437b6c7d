// Data files: a file on disk and the same bytes in memory read alike.
#include "tags/data_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "support/printers.h"

namespace mf {
namespace {

// The same script of seeks and reads runs against a real temp file and an in-memory copy of its 16
// bytes, so both kinds must give identical results.
TEST(DataFile, FileAndMemoryReadAlike) {
    char name[] = "/tmp/mf_data_file_XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    const std::string contents = "0123456789abcdef";
    ASSERT_EQ(write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
    close(fd);

    DataFile on_disk = open_data_file(Text(name));
    DataFile in_memory = data_file_in_memory(Bytes::of(contents));
    for (DataFile* f : {&on_disk, &in_memory}) {
        SCOPED_TRACE(f == &on_disk ? "on disk" : "in memory");
        ASSERT_TRUE(f->is_open());
        EXPECT_EQ(f->length(), 16);
        EXPECT_EQ(f->read_bytes(3), Bytes::of("012"));
        EXPECT_EQ(f->read_bytes(2), Bytes::of("34"));
        f->move_position(FileOrigin::End, -4);
        // End -4 puts the position at 12, so the 10-byte request returns only offsets 12 to 15 and
        // leaves the position at the end.
        EXPECT_EQ(f->read_bytes(10), Bytes::of("cdef")) << "fewer when the file ends sooner";
        EXPECT_EQ(f->read_bytes(1), Bytes());
        f->move_position(FileOrigin::Start, 6);
        std::uint8_t four[4];
        EXPECT_TRUE(f->read_data(four, 4));
        EXPECT_EQ(Bytes(four, 4), Bytes::of("6789"));
        // The position is 10 after reading "6789" from 6. End -20 would be -4, which is refused,
        // so the next read starts at 10 and gives "ab".
        f->move_position(FileOrigin::End, -20);  // before the start: position unchanged
        EXPECT_EQ(f->read_bytes(2), Bytes::of("ab"));
        f->move_position(FileOrigin::Start, 14);
        // From 14 only two bytes remain, so read_data reports failure for 4.
        EXPECT_FALSE(f->read_data(four, 4)) << "a short read";
        f->move_position(FileOrigin::Start, 100);
        EXPECT_EQ(f->read_bytes(1), Bytes());
        EXPECT_EQ(f->read_bytes(1LL << 40), Bytes()) << "a huge request past the end allocates nothing";
        f->close();
        EXPECT_FALSE(f->is_open());
        // A closed file reports -1, as a DataFile that never opened anything does.
        EXPECT_EQ(f->length(), -1);
        EXPECT_EQ(f->read_bytes(4), Bytes());
    }
    unlink(name);

    // A default DataFile has nothing open; every call on it must do nothing and return the empty
    // result.
    DataFile none;
    EXPECT_EQ(none.length(), -1);
    none.move_position(FileOrigin::Start, 0);
    EXPECT_EQ(none.read_bytes(10), Bytes());
    none.close();
}

TEST(DataFile, ReadsAcrossItsFirstPageAsInMemory) {
    // A file longer than the part kept from the first read: pieces before, across and
    // after the kept part, in the order the tag reader reads them.
    std::string contents(10000, '\0');
    // (i*7)%26 gives a letter pattern that repeats every 26 bytes, so a read taken from the wrong
    // offset shows up unless the offset is off by a multiple of 26.
    for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>('a' + i * 7 % 26);
    char name[] = "/tmp/mf_data_file_XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
    close(fd);
    const struct {
        std::int64_t at, n;
    } reads[] = {{9872, 128}, {0, 3}, {3, 7}, {6, 4}, {0, 9000}, {4090, 10}, {4096, 5}, {5000, 100}, {3000, 7000}, {0, 20000}};
    DataFile on_disk = open_data_file(Text(name));
    DataFile in_memory = data_file_in_memory(Bytes::of(contents));
    for (const auto& r : reads) {
        on_disk.move_position(FileOrigin::Start, r.at);
        in_memory.move_position(FileOrigin::Start, r.at);
        ASSERT_EQ(on_disk.read_bytes(r.n), in_memory.read_bytes(r.n)) << r.at << " " << r.n;
        // The extra one-byte read checks that both files leave the position in the same place,
        // including at the end, where both return nothing.
        EXPECT_EQ(on_disk.read_bytes(1), in_memory.read_bytes(1)) << "the position after " << r.at << " " << r.n;
    }
    unlink(name);
}

}  // namespace
}  // namespace mf
