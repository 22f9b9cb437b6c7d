// The ID3v2 tag at the start of a file: header, size, frames and their text.
#include <gtest/gtest.h>

#include <string>

#include "support/printers.h"
#include "tag_fixtures.h"
#include "tags/tag_reader.h"
#include "text/encoding.h"
#include "text/text_ops.h"

namespace mf {
namespace {

using fixtures::big_endian;
using fixtures::bytes;
using fixtures::frame;
using fixtures::id3v2_tag;

TEST(Id3v2Header, RecognisesOnlyAValidHeader) {
    // The marker "ID3", version 3, revision 0, no flags, then the size bytes 0 0 2 1.
    const Bytes header{'I', 'D', '3', 3, 0, 0, 0, 0, 2, 1};
    auto with = [&](int offset, std::uint8_t value) {
        Bytes b = header;
        b.vector()[static_cast<std::size_t>(offset)] = value;
        return b;
    };
    struct Case { const char* what; Bytes file; bool has; };
    const Case cases[] = {
        {"version 2.3", header, true},
        {"version 2.2", with(3, 2), true},
        {"version 2.4 with all flags", with(5, 0xFE), true},
        {"version byte FF", with(3, 0xFF), false},
        {"revision FF", with(4, 0xFF), false},
        {"flags FF", with(5, 0xFF), false},
        {"size byte 80", with(9, 0x80), false},
        {"first size byte FF", with(6, 0xFF), false},
        {"lower-case marker", with(0, 'i'), false},
        {"nine bytes", left_of_bytes(header, 9), false},
        {"two bytes", bytes("ID"), false},
        {"empty file", Bytes(), false},
    };
    for (const Case& c : cases) {
        TagReader reader;
        DataFile file = data_file_in_memory(c.file);
        EXPECT_EQ(reader.HasId3v2(file), c.has) << c.what;
    }
    TagReader reader;
    DataFile closed;
    // A closed file is neither detected nor read, and the record keeps what it held.
    EXPECT_FALSE(reader.HasId3v2(closed));
    TagRecord record;
    record.title() = "kept";
    EXPECT_FALSE(reader.ReadId3v2(closed, record));
    EXPECT_EQ(record.title(), Text("kept"));
}

TEST(Id3v2Header, DecodesTheTagSize) {
    struct Case { Bytes size; int result; Bytes masked; };
    // The four bytes are read as 7-bit digits, and the 10-byte header is added. For example
    // {0,0,2,1} gives 2*128+1+10 = 267, {0,1,0,0} gives 16384+10 = 16394, and {FF,80,81,FF} is
    // masked to {7F,0,1,7F}, giving 127*2097152+128+127+10 = 266338569.
    const Case cases[] = {
        {{0, 0, 2, 1}, 267, {0, 0, 2, 1}},
        {{0, 1, 0, 0}, 16394, {0, 1, 0, 0}},
        {{0x7F, 0x7F, 0x7F, 0x7F}, 268435465, {0x7F, 0x7F, 0x7F, 0x7F}},
        {{0xFF, 0x80, 0x81, 0xFF}, 266338569, {0x7F, 0, 1, 0x7F}},
    };
    for (Case c : cases) {
        TagReader reader;
        Bytes size = c.size;
        EXPECT_EQ(reader.DecodeTagSize(size), c.result);
        EXPECT_EQ(size, c.masked) << "masked in place";
    }
}

TEST(Id3v2Header, LoadsTheWholeTagAndNoMore) {
    Bytes file = Bytes{'I', 'D', '3', 3, 0, 0, 0, 0, 2, 1} + Bytes(std::vector<std::uint8_t>(400, 'x'));
    TagReader reader;
    DataFile f = data_file_in_memory(file);
    TagRecord record;
    EXPECT_TRUE(reader.ReadId3v2(f, record));
    // Of the 410 bytes, exactly the 267 the header announces are loaded.
    EXPECT_EQ(reader.tagBytes, left_of_bytes(file, 267));

    // A size beyond the end of the file: the bytes up to the end; frames past it are absent.
    Bytes cut = left_of_bytes(id3v2_tag(frame("TIT2", Bytes{0} + bytes("abc")) + frame("TPE1", Bytes{0} + bytes("artist"))), 30);
    DataFile g = data_file_in_memory(cut);
    EXPECT_TRUE(reader.ReadId3v2(g, record));
    EXPECT_EQ(reader.tagBytes, cut);
    EXPECT_EQ(record.title(), Text("abc"));
    // The artist read from the earlier tag is cleared, because TPE1 is absent here.
    EXPECT_EQ(record.artist(), Text(""));
}

TEST(Id3v2Frames, ReverseBytes) {
    TagReader reader;
    struct Case { Bytes in, out; };
    for (Case c : {Case{{0, 0, 0, 4}, {4, 0, 0, 0}}, Case{{1, 2, 3, 4}, {4, 3, 2, 1}}, Case{{1, 2}, {2, 1}},
                   Case{{7}, {7}}, Case{{}, {}}}) {
        Bytes block = c.in;
        // The block is reversed in place, and the same result is returned.
        EXPECT_EQ(reader.ReverseBytes(block), c.out);
        EXPECT_EQ(block, c.out);
    }
}

// The text of frame `id` in a version 2.3 tag holding one frame with `content`.
Text FrameText(std::string_view id, const Bytes& content) {
    TagReader reader;
    // Setting tagBytes directly tests frame reading without opening a file.
    reader.tagBytes = id3v2_tag(frame(id, content));
    return reader.ReadFrameText(Text(id));
}

Bytes b(std::string_view s) { return bytes(s); }

TEST(Id3v2Frames, StripsThePrefixAndDecodesTheText) {
    struct Case { const char* what; const char* id; Bytes content; Text text; };
    const Case cases[] = {
        {"single byte", "TIT2", b(std::string_view("\0abc", 4)), "abc"},
        {"code page 936 bytes pass", "TIT2", b(std::string_view("\0\xD6\xD0", 3)), "\xD6\xD0"},
        {"UTF-16 LE with terminator", "TIT2", {1, 0xFF, 0xFE, 'a', 0, 'b', 0, 'c', 0, 0, 0}, "abc"},
        {"UTF-16 BE", "TIT2", {1, 0xFE, 0xFF, 0, 'a', 0, 'b', 0, 'c'}, "abc"},
        {"UTF-16 Chinese", "TIT2", {1, 0xFF, 0xFE, 0x2D, 0x4E}, "\xD6\xD0"},
        {"UTF-16 BE Chinese", "TPE1", {1, 0xFE, 0xFF, 0x4E, 0x2D, 0x65, 0x87}, "\xD6\xD0\xCE\xC4"},
        {"UTF-16 without a mark", "TIT2", {1, 'a', 0, 'b', 0, 'c', 0}, "bc"},
        {"two UTF-16 strings", "TIT2", {1, 0xFF, 0xFE, 'a', 0, 0, 0, 0xFF, 0xFE, 'b', 0}, "b"},
        {"UTF-16 odd last byte", "TIT2", {1, 0xFF, 0xFE, 'a', 0, 'b'}, "a"},
        {"UTF-16 only a mark", "TIT2", {1, 0xFF, 0xFE}, ""},
        {"UTF-16BE text frame", "TALB", {2, 0x4E, 0x2D, 0, 'a', 0, 0}, "\xD6\xD0" "a"},
        {"UTF-8 text frame", "TIT2", b("\x03\xE4\xB8\xAD\xE6\x96\x87"), "\xD6\xD0\xCE\xC4"},
        {"UTF-8 with BOM and terminator", "TIT2", b(std::string_view("\x03\xEF\xBB\xBF" "a\0", 6)), "a"},
        {"COMM", "COMM", b(std::string_view("\0eng\0abc", 8)), "abc"},
        {"COMM UTF-16 LE", "COMM", {1, 'e', 'n', 'g', 0xFF, 0xFE, 0, 0, 0xFF, 0xFE, 'a', 0, 'b', 0, 'c', 0}, "abc"},
        {"COMM UTF-16 LE Chinese", "COMM", {1, 'e', 'n', 'g', 0xFF, 0xFE, 0, 0, 0xFF, 0xFE, 0x2D, 0x4E}, "\xD6\xD0"},
        {"COMM UTF-16 BE keeps the description", "COMM",
         {1, 'e', 'n', 'g', 0xFE, 0xFF, 0, 'x', 0, 0, 0xFE, 0xFF, 0, 'a'}, "xa"},
        {"COMM without terminator", "COMM", b(std::string_view("\0engabc", 7)), "engabc"},
        {"COMM UTF-8", "COMM", b(std::string_view("\x03" "eng\0\xE4\xB8\xAD", 8)), "\xD6\xD0"},
        {"COMM UTF-16BE keeps the byte rule", "COMM", b(std::string_view("\x02" "eng\0\0a\0b", 9)), "ab"},
        {"WXXX", "WXXX", b(std::string_view("\0\0abc", 5)), "abc"},
        {"WXXX UTF-16 description", "WXXX", {1, 0xFF, 0xFE, 'x', 0, 0, 0, 'a', 'b', 'c'}, "xabc"},
        {"WXXX without terminator", "WXXX", b(std::string_view("\0", 1)) + b("abc"), "abc"},
        {"empty content", "TIT2", {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FrameText(c.id, c.content), c.text) << c.what;

    // A character outside the basic plane, as a surrogate pair.
    EXPECT_EQ(FrameText("TIT2", {1, 0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}), text_from_utf8("\xF0\x9F\x98\x80"));
}

TEST(Id3v2Frames, FindsFramesBySearchingForTheirIds) {
    TagReader reader;
    // Each call replaces the reader's tagBytes with the given tag.
    auto text = [&](const Bytes& tag, const char* id) {
        reader.tagBytes = tag;
        return reader.ReadFrameText(Text(id));
    };
    Bytes title = frame("TIT2", b(std::string_view("\0abc", 4)));
    EXPECT_EQ(text(id3v2_tag(title), "TPE1"), Text()) << "absent";

    // The id inside an earlier frame's text is taken for the frame.
    Bytes tag = id3v2_tag(frame("COMM", b(std::string_view("\0eng\0TALB\0\0\0\4\0\0\0xyz", 19))) +
                          frame("TALB", b(std::string_view("\0real", 5))));
    EXPECT_EQ(text(tag, "TALB"), Text("xyz"));

    // A size with its top bit set gives no text.
    Bytes top_bit = bytes("TIT2") + Bytes{0x80, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c'};
    EXPECT_EQ(text(id3v2_tag(top_bit), "TIT2"), Text());
    EXPECT_EQ(text(id3v2_tag(frame("TIT2", {})), "TIT2"), Text());
    // The id is found, but too few bytes follow it for a frame header.
    EXPECT_EQ(text(id3v2_tag(bytes("xxxTIT2") + Bytes{0, 0}), "TIT2"), Text()) << "id in the last bytes";
    EXPECT_EQ(text(id3v2_tag(bytes("TIT2")), "TIT2"), Text());

    // The size claims 1000 bytes, but after the flags only the encoding byte, "a" and "b" remain
    // in the tag.
    Bytes long_size = bytes("TIT2") + big_endian(1000) + Bytes{0, 0, 0, 'a', 'b'};
    EXPECT_EQ(text(id3v2_tag(long_size), "TIT2"), Text("ab")) << "cut at the end of the tag";
}

TEST(Id3v2Frames, VersionFourSizesAreSynchsafe) {
    // Size bytes 00 00 01 48: 200 as a synchsafe number, 328 as a plain one.
    Bytes content = Bytes{0} + Bytes(std::vector<std::uint8_t>(199, 'a'));
    Bytes frames = frame("TIT2", content, true) + frame("TPE1", b(std::string_view("\0artist", 7)), true) +
                   Bytes(std::vector<std::uint8_t>(200, 0));
    // The size bytes 0 0 1 48 read as 1*128+72 = 200 synchsafe, or 256+72 = 328 plain.
    ASSERT_EQ(middle_of_bytes(frames, 5, 4), (Bytes{0, 0, 1, 0x48}));

    TagReader reader;
    // In a version 4 tag the size is synchsafe, so TIT2 ends exactly before TPE1.
    reader.tagBytes = id3v2_tag(frames, 4);
    EXPECT_EQ(reader.ReadFrameText("TIT2"), Text(std::string(199, 'a')));
    EXPECT_EQ(reader.ReadFrameText("TPE1"), Text("artist"));

    // In a version 3 tag the same bytes mean 328, which runs into the TPE1 frame and the zero
    // padding after it.
    reader.tagBytes = id3v2_tag(frames, 3);
    Text runs_on = reader.ReadFrameText("TIT2");
    EXPECT_EQ(left_of_text(runs_on, 199), Text(std::string(199, 'a')));
    EXPECT_NE(search_text(runs_on, "artist"), -1) << "a plain size runs into the next frame";
}

TEST(Id3v2Tag, FillsTwelveEntriesFromTheirFrames) {
    auto t = [](std::string_view s) { return Bytes{0} + bytes(s); };
    Bytes frames = frame("TIT2", t("title")) + frame("TPE1", t("artist")) + frame("TALB", t("album")) +
                   frame("TYER", t("1999")) + frame("TRCK", t("3/12")) + frame("TCON", t("(17)")) +
                   frame("COMM", b(std::string_view("\0eng\0comment", 12))) + frame("TOPE", t("original")) +
                   frame("TCOP", t("rights")) + frame("TCOM", t("composer")) +
                   frame("WXXX", b(std::string_view("\0\0http://x", 10))) + frame("TENC", t("encoder"));
    TagReader reader;
    InitTagReader(reader);
    // The 0xAA bytes after the tag must not be loaded or read as frames.
    DataFile file = data_file_in_memory(id3v2_tag(frames) + Bytes(std::vector<std::uint8_t>(500, 0xAA)));
    TagRecord record;
    // reserved0 and reserved14 are preset to show that reading leaves them alone while the twelve
    // frame entries are overwritten.
    record.reserved0() = "r0";
    record.reserved14() = "r14";
    ASSERT_TRUE(reader.ReadId3v2(file, record));
    TagRecord expected;
    expected.reserved0() = "r0";
    expected.title() = "title";
    expected.artist() = "artist";
    expected.album() = "album";
    // The track's "/12" part is kept as is.
    expected.track() = "3/12";
    expected.year() = "1999";
    // The TCON text "(17)" becomes the genre name "Rock". An ID3v1 genre byte of 17 stays "17".
    expected.genre() = "Rock";
    expected.comment() = "comment";
    expected.composer() = "composer";
    expected.sourceArtist() = "original";
    expected.rightsNotice() = "rights";
    // WXXX's URL follows an empty description.
    expected.url() = "http://x";
    expected.encodedBy() = "encoder";
    expected.reserved14() = "r14";
    EXPECT_EQ(record, expected);

    // Entries of frames that are absent become empty; an empty TCON stays empty.
    DataFile other = data_file_in_memory(id3v2_tag(frame("TCON", Bytes{0})));
    // The same reader and record are reused: entries from the first tag are cleared, and the
    // preset reserved entry survives.
    ASSERT_TRUE(reader.ReadId3v2(other, record));
    EXPECT_EQ(record.title(), Text());
    EXPECT_EQ(record.genre(), Text());
    EXPECT_EQ(record.reserved0(), Text("r0"));
}

}  // namespace
}  // namespace mf
