// The ID3v1 block at the end of a file.
#include <gtest/gtest.h>

#include "support/printers.h"
#include "tag_fixtures.h"
#include "tags/tag_reader.h"
#include "text/text_ops.h"

namespace mf {
namespace {

using fixtures::bytes;
using fixtures::Id3v1Block;

// has and read hold what HasId3v1 and ReadId3v1 returned; record is what the read filled in.
struct Read {
    int has = 0, read = 0;
    TagRecord record;
};

// A fresh, initialised reader for each file keeps cases from sharing state. Both calls use the
// same in-memory file, HasId3v1 first.
Read ReadBlockFile(const Bytes& contents) {
    TagReader reader;
    InitTagReader(reader);
    Read r;
    DataFile file = data_file_in_memory(contents);
    r.has = reader.HasId3v1(file);
    r.read = reader.ReadId3v1(file, r.record);
    return r;
}

TEST(Id3v1, FindsTheBlockOnlyInTheLast128Bytes) {
    // A block with only its first field set, which is enough for the marker checks.
    Bytes block = Id3v1Block{bytes("T")}.build();
    EXPECT_EQ(ReadBlockFile(block).has, 1) << "exactly 128 bytes";
    EXPECT_EQ(ReadBlockFile(bytes("junk before") + block).has, 1);
    // Dropping the first byte removes the "T" of the marker and leaves 127 bytes.
    EXPECT_EQ(ReadBlockFile(right_of_bytes(block, 127)).has, 0) << "127 bytes";
    // With one byte appended, the last 128 bytes begin at the marker's second letter.
    EXPECT_EQ(ReadBlockFile(block + Bytes{0}).has, 0) << "the block is not at the end";
    Bytes lower = block;
    lower.vector()[0] = 't';
    lower.vector()[1] = 'a';
    lower.vector()[2] = 'g';
    // The marker is compared case by case, so "tag" in lower case is not a block.
    EXPECT_EQ(ReadBlockFile(lower).has, 0);

    Read none = ReadBlockFile(lower);
    EXPECT_EQ(none.read, 0);
    // The record stays equal to a default one.
    EXPECT_EQ(none.record, TagRecord()) << "a failed reading leaves the record alone";

    TagReader reader;
    DataFile closed;
    // A closed file has no block, and nothing is loaded into tagBytes.
    EXPECT_EQ(reader.HasId3v1(closed), 0);
    EXPECT_TRUE(reader.tagBytes.empty());
}

TEST(Id3v1, ReadsTheTextFields) {
    struct Case { const char* what; Bytes field; const char* title; };
    const Case cases[] = {
        {"zero padded", bytes("Hello"), "Hello"},
        {"30 letters", bytes("abcdefghijklmnopqrstuvwxyz1234"), "abcdefghijklmnopqrstuvwxyz1234"},
        {"space padded", bytes("Hello                         "), "Hello"},
        {"full-width spaces", bytes("\xA1\xA1Hello\xA1\xA1 "), "Hello"},
        {"ends at the first zero", bytes(std::string_view("AB\0CD", 5)), "AB"},
        {"tab kept", bytes("\tx"), "\tx"},
        // 14 double-byte characters, a space and half of a fifteenth.
        {"character cut in half", bytes(std::string(28, '\xD6') + " \xD6"), nullptr},
    };
    for (const Case& c : cases) {
        Id3v1Block b;
        // Each case's bytes go into all four text fields. Only title, artist and album are checked
        // here, because the comment is not trimmed.
        b.title = b.artist = b.album = b.comment = c.field;
        Read r = ReadBlockFile(b.build());
        ASSERT_EQ(r.read, 1) << c.what;
        // In the cut case, the lone 0xD6 that ends the field is dropped, yet the space before it
        // is kept.
        Text expected = c.title ? Text(c.title) : Text(std::string(28, '\xD6') + " ");
        EXPECT_EQ(r.record.title(), expected) << c.what;
        EXPECT_EQ(r.record.artist(), expected) << c.what;
        EXPECT_EQ(r.record.album(), expected) << c.what;
    }
    // The year and the comment are not trimmed.
    Id3v1Block b;
    // The year's trailing spaces stay.
    b.year = bytes("99  ");
    // The comment keeps even the half character that was dropped from the title.
    b.comment = bytes(std::string(28, '\xD6') + " \xD6");
    Read r = ReadBlockFile(b.build());
    EXPECT_EQ(r.record.year(), Text("99  "));
    EXPECT_EQ(r.record.comment(), Text(std::string(28, '\xD6') + " \xD6"));
}

TEST(Id3v1, TrackCommentAndGenre) {
    struct Case { std::uint8_t byte126, byte127, genre; const char* track; const char* genreText; };
    const Case cases[] = {
        {0, 7, 17, "7", "17"},
        {0, 0, 0, "", "0"},
        {0, 255, 255, "255", "255"},
        {'y', 'z', 12, "", "12"},  // byte 126 not zero: no track number
    };
    for (const Case& c : cases) {
        Id3v1Block b;
        std::vector<std::uint8_t> comment(30, 0);
        comment[0] = 'c';
        // byte126 and byte127 fill the comment's last two bytes, 28 and 29. A zero in byte 28
        // makes byte 29 the track number. A track byte of 0 gives an empty track, and 255 gives
        // "255".
        comment[28] = c.byte126;
        comment[29] = c.byte127;
        b.comment = Bytes(comment);
        b.genre = c.genre;
        Read r = ReadBlockFile(b.build());
        EXPECT_EQ(r.record.track(), Text(c.track)) << int(c.byte126) << " " << int(c.byte127);
        EXPECT_EQ(r.record.genre(), Text(c.genreText));
        // comment[1] is zero, so every case's comment is just "c".
        EXPECT_EQ(r.record.comment(), Text("c"));
    }
    // A comment filling all 30 bytes.
    Id3v1Block b;
    b.comment = bytes("abcdefghijklmnopqrstuvwxyz1234");
    Read r = ReadBlockFile(b.build());
    EXPECT_EQ(r.record.comment(), Text("abcdefghijklmnopqrstuvwxyz1234"));
    EXPECT_EQ(r.record.track(), Text());
    // A full 30-letter comment has a nonzero byte 28, so there is no track number, and these
    // entries of the record stay empty.
    for (int e : {0, 1, 9, 10, 11, 12, 13, 14}) EXPECT_TRUE(r.record[e].empty()) << "entry " << e;

    // With byte 126 zero the comment stops at position 125.
    Id3v1Block v11;
    // 28 letters, then the zero that marks a track number, then track 3.
    v11.comment = bytes("abcdefghijklmnopqrstuvwxyz12") + Bytes{0, 3};
    EXPECT_EQ(ReadBlockFile(v11.build()).record.comment(), Text("abcdefghijklmnopqrstuvwxyz12"));
    EXPECT_EQ(ReadBlockFile(v11.build()).record.track(), Text("3"));
}

}  // namespace
}  // namespace mf
