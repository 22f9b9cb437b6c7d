// INI profile values: the reading rules of hand-edited files and writes that keep
// every other line and never leave half a file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "runtime/profile.h"
#include "support/printers.h"
#include "support/temp_home.h"
#include "text/encoding.h"

namespace mf {
namespace {

using test::read_file;
using test::TempHome;
using test::write_file;

// Section and key are non-ASCII, so every case goes through their encoded bytes.
const Text kSection = text_from_utf8("设置");
const Text kKey = text_from_utf8("透明度");
const Text kFallback = Text("fallback");

// Each test gets its own temporary home. file is the config path as a byte string for writing
// fixtures, and path is the same path as Text for the code under test.
struct ProfileTest : ::testing::Test {
    TempHome home;
    std::string file = home.config() + "/config.ini";
    Text path = text_from_utf8(file);
    // Section and key as cp936 bytes, for writing fixtures.
    std::string s = kSection.bytes(), k = kKey.bytes();

    // Writes the whole file, then reads one value through the code under test with kFallback, so
    // any case that finds no value shows as the fallback.
    Text read(const std::string& contents, const Text& section = kSection, const Text& key = kKey) {
        write_file(file, contents);
        return read_config_value(path, section, key, kFallback);
    }
    // Sets the file's times to `seconds` ago.
    static void age(const std::string& name, int seconds) {
        // Both the access and the modification time are set; AT_SYMLINK_NOFOLLOW ages a link
        // itself rather than its target.
        timespec then{};
        ::clock_gettime(CLOCK_REALTIME, &then);
        then.tv_sec -= seconds;
        const timespec times[2] = {then, then};
        ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
    }
    int files_in_folder() {
        int n = 0;
        // Folders are not counted.
        for (auto& e : std::filesystem::directory_iterator(home.config())) n += e.is_regular_file();
        return n;
    }
};

TEST_F(ProfileTest, ReadingRules) {
    const std::string big(20000, 'x');
    struct Case {
        const char* name;
        std::string contents;
        Text expected;
    };
    // Blanks around the key and the value are trimmed, but inner ones are kept. One pair of
    // surrounding quotes is stripped, while a lone quote stays. Only the first matching section is
    // searched, and the first matching key wins. A section name runs to the last ']', so [s]x]
    // names s]x and misses. A value stops at a zero byte, and a value of 20,000 bytes reads as its
    // first 10,239.
    const Case cases[] = {
        {"plain", "[" + s + "]\r\n" + k + "=200\r\n", "200"},
        {"empty value is no fallback", "[" + s + "]\r\n" + k + "=\r\n", ""},
        {"blanks trimmed", "[" + s + "]\r\n  " + k + " \t=  12 3 \t\r\n", "12 3"},
        {"one pair of quotes stripped", "[" + s + "]\r\n" + k + "=\" a \"\r\n", " a "},
        {"empty quotes", "[" + s + "]\r\n" + k + "=\"\"\r\n", ""},
        {"a lone quote stays", "[" + s + "]\r\n" + k + "=\"a\r\n", "\"a"},
        {"LF line ends", "[" + s + "]\n" + k + "=7\n", "7"},
        {"no line end at all", "[" + s + "]\r\n" + k + "=8", "8"},
        {"no section", k + "=200\r\n", kFallback},
        {"key in another section", "[other]\r\n" + k + "=1\r\n[" + s + "]\r\nx=2\r\n", kFallback},
        {"key missing", "[" + s + "]\r\nother=1\r\n", kFallback},
        {"a key without '=' reads as missing", "[" + s + "]\r\n" + k + "\r\n" + k + "=1\r\n", kFallback},
        {"'[' without ']' is no section", "[" + s + "]\r\n[broken\r\n" + k + "=4\r\n", "4"},
        {"name up to the last ']'", "[" + s + "]x]\r\n" + k + "=5\r\n", kFallback},
        {"garbage lines around",
         "\x01\x02garbage\r\n=\r\n[\r\n]]]\r\n[" + s + "]\r\nnoise\r\n===\r\n" + k + "=ok\r\n\xFF\xFF\r\n", "ok"},
        {"first of two keys", "[" + s + "]\r\n" + k + "=1\r\n" + k + "=2\r\n", "1"},
        {"first of two sections", "[" + s + "]\r\nx=1\r\n[" + s + "]\r\n" + k + "=2\r\n", kFallback},
        {"blanks inside the brackets", "[ " + s + " ]\r\n" + k + "=3\r\n", "3"},
        {"a value of 20,000 bytes is cut to 10,239", "[" + s + "]\r\n" + k + "=" + big + "\r\n",
         Text(std::string(10239, 'x'))},
        {"a zero byte ends the value", "[" + s + "]\r\n" + k + "=ab" + std::string(1, '\0') + "cd\r\n", "ab"},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.contents), c.expected) << c.name;
}

TEST_F(ProfileTest, NamesCompareWithoutAsciiCaseAndDoubleByteCharactersStayWhole) {
    EXPECT_EQ(read("[SeTTings]\r\nVOLUME=5\r\n", "settings", "volume"), Text("5"));
    // "\x81\x5D" is one double-byte character whose second byte is ']'.
    EXPECT_EQ(read("[\x81\x5D]\r\nk=6\r\n", Text("\x81\x5D"), "k"), Text("6"));
    // Case folding is ASCII only: the second byte 'A' of a character is not 'a'.
    EXPECT_EQ(read("[s]\r\n\x81\x41=7\r\n", "s", Text("\x81\x61")), kFallback);
}

TEST_F(ProfileTest, MissingFileOrFolderGivesTheFallback) {
    EXPECT_EQ(read_config_value(path, kSection, kKey, kFallback), kFallback);
    EXPECT_EQ(read_config_value(text_from_utf8(home.home() + "/no/such/config.ini"), kSection, kKey, Text()), Text());
}

TEST_F(ProfileTest, WriteCreatesTheFileWithTheSection) {
    // A new file gets the section header and the key in CRLF lines. A second key goes into the
    // same file, and the folder then holds just that one regular file.
    ASSERT_TRUE(write_config_value(path, kSection, kKey, "200"));
    EXPECT_EQ(read_file(file), "[" + s + "]\r\n" + k + "=200\r\n");
    ASSERT_TRUE(write_config_value(path, kSection, text_from_utf8("背景图片"), Text()));
    EXPECT_EQ(read_config_value(path, kSection, text_from_utf8("背景图片"), kFallback), Text())
        << "an empty value is written as an empty value";
    EXPECT_EQ(files_in_folder(), 1) << "no temporary file left behind";
}

TEST_F(ProfileTest, WritesKeepEveryOtherLine) {
    struct Case {
        const char* name;
        std::string before, after;
    };
    const std::string other = "; a comment\n[other]\r\nx=1\r\n";
    // A replaced key line is rewritten as key=value with CRLF, whatever its old blanks or line
    // end, and the lines around it, garbage included, are kept byte for byte. A new key goes after
    // the section's last non-empty line. A missing section is appended after a CRLF. A key spelled
    // in another case is rewritten with the name passed, while the section header keeps its
    // spelling.
    const Case cases[] = {
        {"key replaced in place", other + "[" + s + "]\r\n  a=1\r\n" + k + " = old \n\xFF garbage\r\n",
         other + "[" + s + "]\r\n  a=1\r\n" + k + "=new\r\n\xFF garbage\r\n"},
        {"key added after the section's last line",
         "[" + s + "]\r\na=1\r\n\r\n[other]\r\nx=1\r\n",
         "[" + s + "]\r\na=1\r\n" + k + "=new\r\n\r\n[other]\r\nx=1\r\n"},
        {"a bare key line gets the value", "[" + s + "]\r\n " + k + " \r\n", "[" + s + "]\r\n" + k + "=new\r\n"},
        {"key added to an empty section", "[" + s + "]", "[" + s + "]\r\n" + k + "=new\r\n"},
        {"section added at the end", other + "tail", other + "tail\r\n[" + s + "]\r\n" + k + "=new\r\n"},
        {"names match without case", "[SET]\r\nKEY=1\r\n", "[SET]\r\nkey=new\r\n"},
    };
    for (const auto& c : cases) {
        write_file(file, c.before);
        // Only the last case uses ASCII names; it is recognised by its opening [SET].
        bool ascii_names = c.before.rfind("[SET]", 0) == 0;
        ASSERT_TRUE(write_config_value(path, ascii_names ? Text("set") : kSection, ascii_names ? Text("key") : kKey,
                                       "new"))
            << c.name;
        EXPECT_EQ(read_file(file), c.after) << c.name;
    }
}

TEST_F(ProfileTest, AWriteKeepsTheFilesPermissionsAndASymbolicLink) {
    const std::string real = home.home() + "/dotfiles/config.ini";
    write_file(real, "[x]\r\n");
    ::chmod(real.c_str(), 0640);
    // config.ini is a link to a file elsewhere with mode 0640. The write must update the target
    // through the link and leave both the link and the mode in place.
    std::filesystem::create_symlink(real, file);
    ASSERT_TRUE(write_config_value(path, kSection, kKey, "9"));
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(read_file(real), "[x]\r\n[" + s + "]\r\n" + k + "=9\r\n");
    struct stat st {};
    ::stat(real.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(ProfileTest, RefusedWritesLeaveTheFileAsItWas) {
    const std::string before = "[" + s + "]\r\n" + k + "=1\r\n";
    write_file(file, before);
    // A line break in the value, '=' in the key, ']' in the section and an empty key are all
    // refused, and the file keeps its bytes.
    EXPECT_FALSE(write_config_value(path, kSection, kKey, "a\r\n[x]\r\ny=2")) << "a line break in the value";
    EXPECT_FALSE(write_config_value(path, kSection, "a=b", "1"));
    EXPECT_FALSE(write_config_value(path, "a]b", kKey, "1"));
    EXPECT_FALSE(write_config_value(path, kSection, Text(), "1"));
    EXPECT_EQ(read_file(file), before);
    EXPECT_FALSE(write_config_value(text_from_utf8(home.home() + "/missing/config.ini"), kSection, kKey, "1"))
        << "the folder must exist";
    std::filesystem::create_directory(home.config() + "/dir.ini");
    EXPECT_FALSE(write_config_value(text_from_utf8(home.config() + "/dir.ini"), kSection, kKey, "1"))
        << "a folder in the file's place";
    EXPECT_TRUE(std::filesystem::is_directory(home.config() + "/dir.ini"));
}

TEST_F(ProfileTest, AFailedWriteNeverLosesTheOldFile) {
    const std::string before = "[" + s + "]\r\n" + k + "=1\r\n";
    // A name so long that no temporary name can be made beside it.
    const std::string long_file = home.config() + "/" + std::string(250, 'c');
    // The write fails, and the file keeps its old contents.
    write_file(long_file, before);
    EXPECT_FALSE(write_config_value(text_from_utf8(long_file), kSection, kKey, "2"));
    EXPECT_EQ(read_file(long_file), before);
    std::filesystem::remove(long_file);

    // Root ignores mode bits, so the permission cases below could not fail for it.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    write_file(file, before);
    ::chmod(home.config().c_str(), 0555);  // no temporary file can be made beside it
    EXPECT_FALSE(write_config_value(path, kSection, kKey, "2"));
    ::chmod(home.config().c_str(), 0755);
    EXPECT_EQ(read_file(file), before);

    ::chmod(file.c_str(), 0);  // exists but cannot be read: not replaced by a new file
    EXPECT_FALSE(write_config_value(path, kSection, kKey, "2"));
    ::chmod(file.c_str(), 0644);
    EXPECT_EQ(read_file(file), before);
    // With the mode restored, the old contents and a single file remain, so neither failure left a
    // temporary file behind.
    EXPECT_EQ(files_in_folder(), 1);
}

TEST_F(ProfileTest, KillsDuringWritesLeaveNoTemporaryAndTheFileWhole) {
    write_file(file, "[other]\r\nx=1\r\n");
    // A fixed seed makes the kill times repeat from run to run. Each child writes odd and even in
    // an endless loop and is killed after 0 to 4 ms, 60 times over, so the kills land at varied
    // points of a write.
    std::mt19937 random(12);
    for (int i = 0; i < 60; ++i) {
        pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            for (unsigned n = 0;; ++n) write_config_value(path, kSection, kKey, n % 2 ? "odd" : "even");
        }
        ::usleep(std::uniform_int_distribution<useconds_t>(0, 4000)(random));
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
    }
    // Whatever a killed writer left goes with the next write once it is old.
    for (auto& e : std::filesystem::directory_iterator(home.config())) age(e.path().string(), 10 * 60);

    // This write clears the aged leftovers and leaves one file. The key holds the value of the
    // last finished write, or the fallback if none finished, and the other section and the new key
    // are intact.
    ASSERT_TRUE(write_config_value(path, kSection, "after", "1"));
    EXPECT_EQ(files_in_folder(), 1);
    const Text value = read_config_value(path, kSection, kKey, kFallback);
    EXPECT_TRUE(value == Text("odd") || value == Text("even") || value == kFallback) << value.bytes();
    EXPECT_EQ(read_config_value(path, "other", "x", kFallback), Text("1"));
    EXPECT_EQ(read_config_value(path, kSection, "after", kFallback), Text("1"));
}

// A temporary goes only when its writer is gone here and it is older than any write:
// on a home shared over NFS, a writer on the other machine has a pid unknown here.
TEST_F(ProfileTest, ATemporaryGoesOnlyWhenItsWriterIsGoneAndItIsOld) {
    // A child that has exited and been reaped gives a pid with no live process here; the test
    // process's parent stands for a live writer.
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const pid_t live = ::getppid();
    const struct {
        pid_t writer;
        int age_seconds;
        bool stays;
    } cases[] = {
        {gone, 0, true},         // mid-write on another machine
        {gone, 10 * 60, false},  // left by a killed writer
        {live, 10 * 60, true},   // a slow writer here
        {live, 0, true},
    };
    write_file(file, "[" + s + "]\r\n" + k + "=1\r\n");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Temporary names are the file name, then .tmp, the writer's pid, a dash and a counter, so
        // the pid in the name decides each case.
        const std::string temp = file + ".tmp" + std::to_string(cases[i].writer) + "-" + std::to_string(i);
        write_file(temp, "[" + s + "]\r\n");
        age(temp, cases[i].age_seconds);
    }
    // Only the old file of the gone writer is removed, and the write still succeeds with the
    // others present.
    ASSERT_TRUE(write_config_value(path, kSection, kKey, "2"));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string temp = file + ".tmp" + std::to_string(cases[i].writer) + "-" + std::to_string(i);
        EXPECT_EQ(std::filesystem::exists(temp), cases[i].stays) << i;
    }
    EXPECT_EQ(read_config_value(path, kSection, kKey, kFallback), Text("2"));
}

}  // namespace
}  // namespace mf
