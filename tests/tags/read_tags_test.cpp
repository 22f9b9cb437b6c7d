// ReadTagsOfFile: which tag is read, files that do not open, and real files tagged
// with the tools a user has.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/printers.h"
#include "tag_fixtures.h"
#include "tags/tag_reader.h"
#include "text/encoding.h"

namespace mf {
namespace {

namespace fs = std::filesystem;
using fixtures::bytes;
using fixtures::frame;
using fixtures::id3v2_tag;
using fixtures::Id3v1Block;

Text Utf8(const char* s) { return text_from_utf8(s); }

void ExpectAllEmpty(const TagRecord& record, const char* what) {
    EXPECT_EQ(record, TagRecord()) << what;
}

// An ID3v1 block at the end of the file decides the whole record. The longer version 2 title gives
// way to the version 1 title, which is cut to 30 bytes. The composer is left empty because it
// exists only in version 2. The loop checks that entries 0, 1 and 9 to 14 stay empty.
TEST(ReadTagsOfFile, AnId3v1BlockDecidesAlone) {
    // Each frame's content starts with a zero byte, the ID3v2 text-encoding byte. The string_view
    // with an explicit length keeps that byte, which a plain C string would end at.
    Bytes v2 = id3v2_tag(frame("TIT2", bytes(std::string_view("\0A title longer than thirty bytes", 33))) +
                         frame("TCOM", bytes(std::string_view("\0composer", 9))));
    // The 32-byte title does not fit the 30-byte field, so build() cuts it: "A title longer than
    // thirty bytes" becomes "A title longer than thirty byt", the value expected below.
    Bytes v1 = Id3v1Block{bytes("A title longer than thirty bytes"), bytes("artist")}.build();
    // Filler bytes sit between the two tags, so the reader must find the version 1 block at the
    // end rather than right after the version 2 tag.
    Bytes audio(std::vector<std::uint8_t>(1000, 0x55));

    TagRecord both = ReadTagsOfDataFile(data_file_in_memory(v2 + audio + v1));
    EXPECT_EQ(both.title(), Text("A title longer than thirty byt"));
    EXPECT_EQ(both.artist(), Text("artist"));
    for (int e : {0, 1, 9, 10, 11, 12, 13, 14}) EXPECT_TRUE(both[e].empty()) << "entry " << e;

    // Without the trailing block the version 2 frames are used: the full 32-byte title and the
    // composer.
    TagRecord only_v2 = ReadTagsOfDataFile(data_file_in_memory(v2 + audio));
    EXPECT_EQ(only_v2.title(), Text("A title longer than thirty bytes"));
    EXPECT_EQ(only_v2.composer(), Text("composer"));

    ExpectAllEmpty(ReadTagsOfDataFile(data_file_in_memory(audio)), "no tag at all");
    // A default DataFile stands for a file that failed to open.
    ExpectAllEmpty(ReadTagsOfDataFile(DataFile()), "a file that did not open");
}

// Gives each test its own new folder under /tmp. mkdtemp writes the created name back into the
// pattern, which SetUp keeps in dir_. TearDown gives the owner all rights before remove_all, so a
// test that changed modes cannot keep the folder from being deleted. The error_code overloads keep
// teardown from throwing.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/mf_tags_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

using ReadTagsOfPath = TempDir;

// None of these paths can be read as a tag, and each must give a record that is entirely empty.
TEST_F(ReadTagsOfPath, FilesThatDoNotOpenGiveEmptyTexts) {
    ExpectAllEmpty(ReadTagsOfFile(Text()), "empty path");
    ExpectAllEmpty(ReadTagsOfFile(Text(path("missing.mp3"))), "missing file");
    ExpectAllEmpty(ReadTagsOfFile(Text(dir_.string())), "a folder");
    // The pipe has no writer, and the reader must still come back with an empty record.
    ASSERT_EQ(mkfifo(path("pipe.mp3").c_str(), 0644), 0);
    ExpectAllEmpty(ReadTagsOfFile(Text(path("pipe.mp3"))), "a pipe with no writer");
}

TEST_F(ReadTagsOfPath, ReadsAFileWithAChineseName) {
    // The name is built in UTF-8 and passed through text_from_utf8. The reader must turn that Text
    // back into the name as it is stored on disk.
    std::string name = path("\xE4\xB8\xAD\xE6\x96\x87.mp3");  // 中文.mp3 in UTF-8
    Bytes tag = id3v2_tag(frame("TIT2", bytes(std::string_view("\0abc", 4))));
    // The file holds nothing but the tag, with no audio after it.
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(tag.data()), tag.length());
    EXPECT_EQ(ReadTagsOfFile(text_from_utf8(name)).title(), Text("abc"));
}

// `which` exits with 0 only when the tool is on PATH. Its output is discarded.
bool HasTool(const char* tool) {
    return std::system(("which " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// Reads the file's bytes exactly, so contents can be compared before and after a read.
std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Real MP3 files tagged by id3v2, eyeD3 and ffmpeg.
class TaggedFiles : public TempDir {
protected:
    // Each missing tool skips the test before TempDir::SetUp runs, so no folder or ffmpeg run
    // happens. The base file is 0.3 s of silence with -id3v2_version 0, so ffmpeg writes no ID3v2
    // tag into it.
    void SetUp() override {
        for (const char* tool : {"ffmpeg", "eyeD3", "id3v2"})
            if (!HasTool(tool)) GTEST_SKIP() << tool << " is not installed";
        TempDir::SetUp();
        // A short untagged MP3.
        Run("ffmpeg -v error -f lavfi -i anullsrc=r=22050:cl=mono -t 0.3 -c:a libmp3lame -b:a 32k "
            "-id3v2_version 0 '" + path("plain.mp3") + "'");
    }
    static void Run(const std::string& command) {
        ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
    }
    // Each test tags its own copy, so plain.mp3 stays untagged. copy_file throws if the target
    // name already exists.
    std::string Copy(const std::string& name) {
        fs::copy_file(path("plain.mp3"), path(name));
        return path(name);
    }
};

// eyeD3 writes version 2.3 frames in UTF-16. The Chinese texts must come back as the same
// characters, while the track and genre come back as plain text.
TEST_F(TaggedFiles, Utf16ChineseFromEyeD3) {
    std::string file = Copy("utf16.mp3");
    Run("eyeD3 --to-v2.3 --encoding utf16 -t '中文标题' -a '歌手' -A '专辑' -G Rock -n 12 "
        "-c '一条评论' --composer '作曲' '" + file + "'");
    TagRecord r = ReadTagsOfFile(Text(file));
    EXPECT_EQ(r.title(), Utf8("中文标题"));
    EXPECT_EQ(r.artist(), Utf8("歌手"));
    EXPECT_EQ(r.album(), Utf8("专辑"));
    EXPECT_EQ(r.track(), Text("12"));
    EXPECT_EQ(r.genre(), Text("Rock"));
    EXPECT_EQ(r.comment(), Utf8("一条评论"));
    EXPECT_EQ(r.composer(), Utf8("作曲"));
}

// ffmpeg writes the same metadata once as version 2.3 and once as 2.4. The genre "(13)" must come
// out as the table name "Pop" in both.
TEST_F(TaggedFiles, ChineseFromFfmpegInVersions3And4) {
    for (int version : {3, 4}) {
        std::string file = path("ffmpeg" + std::to_string(version) + ".mp3");
        Run("ffmpeg -v error -i '" + path("plain.mp3") + "' -c copy -id3v2_version " + std::to_string(version) +
            " -metadata title='晴天' -metadata artist='周杰伦' -metadata album='叶惠美' -metadata genre='(13)' '" +
            file + "'");
        TagRecord r = ReadTagsOfFile(Text(file));
        EXPECT_EQ(r.title(), Utf8("晴天")) << "version " << version;
        EXPECT_EQ(r.artist(), Utf8("周杰伦")) << "version " << version;
        EXPECT_EQ(r.album(), Utf8("叶惠美")) << "version " << version;
        EXPECT_EQ(r.genre(), Text("Pop")) << "version " << version;
    }
}

// With -1, id3v2 writes only an ID3v1 block, whose title and artist bytes are in code page 936.
// The numeric genre comes back as the digits "17", not as a name.
TEST_F(TaggedFiles, GbkId3v1FromId3v2Tool) {
    std::string file = Copy("gbk.mp3");
    // 中文歌 and 歌手 in code page 936, as octal escapes for the shell's printf.
    Run("id3v2 -1 -t \"$(printf '\\326\\320\\316\\304\\270\\350')\" -a \"$(printf '\\270\\350\\312\\326')\" "
        "-A Album -y 1999 -T 7 -g 17 '" + file + "'");
    TagRecord r = ReadTagsOfFile(Text(file));
    EXPECT_EQ(r.title(), Utf8("中文歌"));
    EXPECT_EQ(r.artist(), Utf8("歌手"));
    EXPECT_EQ(r.album(), Text("Album"));
    EXPECT_EQ(r.year(), Text("1999"));
    EXPECT_EQ(r.track(), Text("7"));
    EXPECT_EQ(r.genre(), Text("17"));
}

// The second command adds version 2 frames with a longer title and a composer. As in the in-memory
// test, the version 1 texts win and the composer stays empty.
TEST_F(TaggedFiles, BothTagsGiveTheId3v1Texts) {
    std::string file = Copy("both.mp3");
    Run("id3v2 -t 'Short' -a 'Artist' '" + file + "'");
    Run("id3v2 -2 -t 'A much longer title kept only in version 2' --TCOM 'Composer' '" + file + "'");
    TagRecord r = ReadTagsOfFile(Text(file));
    EXPECT_EQ(r.title(), Text("Short"));
    EXPECT_EQ(r.artist(), Text("Artist"));
    EXPECT_EQ(r.composer(), Text());
}

TEST_F(TaggedFiles, AReadOnlyFileGivesItsTagAndIsNotWritten) {
    std::string file = Copy("readonly.mp3");
    Run("eyeD3 --to-v2.3 --encoding utf16 -t '只读' -a 'Artist' '" + file + "'");
    // The mode is changed only after eyeD3 has written the tag, since tagging needs write access.
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    std::string before = ReadAll(file);
    struct stat st_before {};
    ASSERT_EQ(stat(file.c_str(), &st_before), 0);

    // Reading must work without write permission. The checks after it show the read leaves the
    // bytes and the modification time, to the nanosecond, unchanged.
    TagRecord r = ReadTagsOfFile(Text(file));
    EXPECT_EQ(r.title(), Utf8("只读"));
    EXPECT_EQ(r.artist(), Text("Artist"));

    struct stat st_after {};
    ASSERT_EQ(stat(file.c_str(), &st_after), 0);
    EXPECT_EQ(ReadAll(file), before);
    EXPECT_EQ(st_after.st_mtim.tv_sec, st_before.st_mtim.tv_sec);
    EXPECT_EQ(st_after.st_mtim.tv_nsec, st_before.st_mtim.tv_nsec);
}

}  // namespace
}  // namespace mf
