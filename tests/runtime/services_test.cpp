// Environment and folders, files, the file search, random numbers and worker threads.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <vector>

#include "runtime/services.h"
#include "support/printers.h"
#include "support/temp_home.h"
#include "text/encoding.h"

namespace mf {
namespace {

using test::TempHome;
using test::write_file;

// Wraps text_from_utf8 so expectations built from UTF-8 literals compare as Text against what the
// functions under test return.
Text t(const std::string& utf8) { return text_from_utf8(utf8); }

// Each case writes user-dirs.dirs, or leaves it out, in a fresh temporary home and then checks
// music_folder. The cases show the rules: a value counts only when it is quoted and is either
// absolute or starts with "$HOME" followed by "/". Commented lines are skipped, CRLF endings are
// accepted and a later line overrides an earlier one. Every rejected case falls back to ~/Music/.
TEST(Folders, MusicFolderFromUserDirs) {
    struct Case {
        const char* name;
        const char* user_dirs;  // nullptr: no file
        std::string expected;   // relative to HOME when it starts with "~"
    };
    const Case cases[] = {
        {"no file", nullptr, "~/Music/"},
        {"home-relative", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"$HOME/音乐\"\n", "~/音乐/"},
        {"absolute", "XDG_MUSIC_DIR=\"/srv/music/\"\n", "/srv/music/"},
        {"the home folder itself", "XDG_MUSIC_DIR=\"$HOME/\"\n", "~/"},
        {"relative: invalid", "XDG_MUSIC_DIR=\"Music2\"\n", "~/Music/"},
        {"not quoted: invalid", "XDG_MUSIC_DIR=$HOME/Tunes\n", "~/Music/"},
        {"commented out", "# XDG_MUSIC_DIR=\"$HOME/Tunes\"\n", "~/Music/"},
        {"$HOMEX is no $HOME", "XDG_MUSIC_DIR=\"$HOMEX/a\"\n", "~/Music/"},
        {"the last line wins", "XDG_MUSIC_DIR=\"$HOME/A\"\r\nXDG_MUSIC_DIR=\"$HOME/B\"\n", "~/B/"},
    };
    for (const auto& c : cases) {
        // A new TempHome for each case keeps one case's user-dirs.dirs from leaking into the next.
        TempHome home;
        if (c.user_dirs) write_file(home.config() + "/user-dirs.dirs", c.user_dirs);
        // substr(1) drops only the "~", so "~/音乐/" becomes home() + "/音乐/" with its slash kept.
        std::string expected = c.expected[0] == '~' ? home.home() + c.expected.substr(1) : c.expected;
        EXPECT_EQ(music_folder(), t(expected)) << c.name;
    }
}

// The environment is read before the file, but only an absolute, non-empty value wins. A relative
// or empty value falls through to user-dirs.dirs, not straight to the ~/Music default.
TEST(Folders, MusicFolderFromTheEnvironmentFirst) {
    TempHome home;
    write_file(home.config() + "/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/FromFile\"\n");
    home.env().set("XDG_MUSIC_DIR", "/srv/exported");
    EXPECT_EQ(music_folder(), t("/srv/exported/"));
    home.env().set("XDG_MUSIC_DIR", "relative");
    EXPECT_EQ(music_folder(), t(home.home() + "/FromFile/")) << "a relative value is invalid";
    home.env().set("XDG_MUSIC_DIR", "");
    EXPECT_EQ(music_folder(), t(home.home() + "/FromFile/"));
}

// config_home uses XDG_CONFIG_HOME only when the value is absolute, and music_folder reads
// user-dirs.dirs from whichever folder config_home yields. get_env_text still returns a rejected
// relative value unchanged, and returns empty Text for a name that is not set.
TEST(Folders, ConfigHomeFollowsXdgConfigHomeWhenAbsolute) {
    TempHome home;
    EXPECT_EQ(config_home(), t(home.config()));
    home.env().set("XDG_CONFIG_HOME", home.home() + "/cfg");
    write_file(home.home() + "/cfg/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/FromCfg\"\n");
    EXPECT_EQ(config_home(), t(home.home() + "/cfg"));
    EXPECT_EQ(music_folder(), t(home.home() + "/FromCfg/"));
    home.env().set("XDG_CONFIG_HOME", "relative/cfg");
    EXPECT_EQ(config_home(), t(home.config()));
    EXPECT_EQ(get_env_text("XDG_CONFIG_HOME"), Text("relative/cfg"));
    EXPECT_EQ(get_env_text("MF_SURELY_NOT_SET_ANYWHERE"), Text());
}

// Every failed read here yields empty Bytes rather than an error, so callers test for emptiness.
TEST(Files, ExistReadCreate) {
    TempHome home;
    const std::string file = home.home() + "/歌曲.bin";
    // The embedded NUL checks that contents pass through with an explicit length, not as a C
    // string.
    write_file(file, std::string("a\0b", 3));
    EXPECT_TRUE(path_exists(t(file)));
    EXPECT_TRUE(path_exists(t(home.music())));
    EXPECT_FALSE(path_exists(t(home.home() + "/none")));
    // An empty Text names no path.
    EXPECT_FALSE(path_exists(Text()));

    EXPECT_EQ(read_entire_file(t(file)), Bytes::of(std::string("a\0b", 3)));
    EXPECT_EQ(read_entire_file(t(home.music())), Bytes()) << "a folder";
    EXPECT_EQ(read_entire_file(t(home.home() + "/none")), Bytes());
    ASSERT_EQ(::mkfifo((home.home() + "/pipe.jpg").c_str(), 0644), 0);
    // The FIFO has no writer, so a read that waited on it would block the test forever. Expecting
    // empty Bytes asserts that the call returns at once.
    EXPECT_EQ(read_entire_file(t(home.home() + "/pipe.jpg")), Bytes()) << "a pipe with no writer: no hang";
    // /dev/zero never reaches end of file, so a read without a bound would never finish; it must
    // come back empty.
    EXPECT_EQ(read_entire_file("/dev/zero"), Bytes()) << "a device without end";
    // The second argument is an inclusive size limit: the 3-byte file is read whole with limit 3.
    // With limit 2 the result is empty rather than cut short.
    EXPECT_EQ(read_entire_file(t(file), 3), Bytes::of(std::string("a\0b", 3))) << "at the limit";
    EXPECT_EQ(read_entire_file(t(file), 2), Bytes()) << "beyond the limit";

    // read_file_start truncates to the count instead: 2 yields the first two bytes, and 10 yields
    // the whole 3-byte file.
    EXPECT_EQ(read_file_start(t(file), 2), Bytes::of(std::string("a\0", 2)));
    EXPECT_EQ(read_file_start(t(file), 10), Bytes::of(std::string("a\0b", 3)));

    // create_folder_path reports success when the folder already exists. It fails when a regular
    // file sits at the target or at any level along the path.
    EXPECT_TRUE(create_folder_path(t(home.config() + "/mf_player")));
    EXPECT_TRUE(create_folder_path(t(home.config() + "/mf_player"))) << "exists already";
    EXPECT_TRUE(create_folder_path(t(home.home() + "/a/设置/c"))) << "every missing level";
    EXPECT_TRUE(path_exists(t(home.home() + "/a/设置/c")));
    EXPECT_FALSE(create_folder_path(t(file + "/sub"))) << "below a file";
    EXPECT_FALSE(create_folder_path(t(file))) << "a file is no folder";
}

// Linux names are bytes: a name that is not UTF-8 must lead back to its file.
TEST(Files, NamesThatAreNotUtf8LeadBackToTheirFile) {
    TempHome home;
    // 音乐 in GBK, below a folder whose Latin-1 name ends in a byte that would lead a
    // double-byte character.
    const std::string gbk_folder = home.home() + "/caf\xE9/\xD2\xF4\xC0\xD6";
    // Each file is written with its own name's bytes as its content, so reading a found file back
    // proves which file was opened.
    for (const char* name : {
             "\xB8\xE8.mp3",             // 歌 in GBK
             "caf\xE9.mp3",               // Latin-1: neither UTF-8 nor GBK
             "\x81\x30\x81\x30.mp3",       // a four-byte GB18030 code, not UTF-8
             "乐.mp3",                    // UTF-8
         }) {
        write_file(gbk_folder + "/" + name, name);
    }
    // The decoded folder keeps the Latin-1 component as its raw bytes, while the GBK component
    // becomes 音乐, as the next expectation states.
    const Text folder = text_from_os_path(gbk_folder + "/");
    EXPECT_EQ(folder, Text(home.home() + "/caf\xE9") + t("/音乐/")) << "GBK bytes show as GBK text";
    FileSearch search;
    std::vector<Text> found;
    // An empty pattern continues the open search, and an empty result ends the loop.
    for (Text n = search.next_matching_file(folder + Text("*.MP3")); !n.empty(); n = search.next_matching_file({}))
        found.push_back(n);
    // Names that are not UTF-8 come back as Text holding their raw bytes, in the search's own
    // order.
    EXPECT_EQ(found, (std::vector<Text>{Text("caf\xE9.mp3"), Text("\x81\x30\x81\x30.mp3"), Text("\xB8\xE8.mp3"),
                                        t("乐.mp3")}));
    for (const Text& n : found) {
        // Joining the decoded folder with a found name must reach the real file, or path_exists
        // would fail.
        EXPECT_TRUE(path_exists(folder + n)) << n.bytes();
        // Each file holds its own name's bytes: the file read is the file named.
        EXPECT_EQ(text_from_os_path(read_entire_file(folder + n).view()), n);
    }
    // A call with a pattern starts a new search in another folder. The only match is x.mp3,
    // because the subfolder 音乐 is not an .mp3 file.
    write_file(home.home() + "/caf\xE9/x.mp3", "x");
    EXPECT_EQ(search.next_matching_file(text_from_os_path(home.home() + "/caf\xE9/") + Text("*.MP3")), Text("x.mp3"));
    // The new folder lands under the GBK folder's original bytes but is created with the UTF-8
    // name 歌.
    EXPECT_TRUE(create_folder_path(folder + Text("\xB8\xE8")));
    EXPECT_TRUE(test::file_exists(gbk_folder + "/歌")) << "the folder keeps its bytes, a new name is UTF-8";
    // A name that exists under no spelling reports false.
    EXPECT_FALSE(path_exists(folder + Text("\xB8\xE8\xB8.mp3")));
}

// With both spellings on disk, reading the UTF-8 path must open the file holding "utf-8".
TEST(Files, WhenBothSpellingsOfANameExistUtf8Wins) {
    TempHome home;
    write_file(home.music() + "/歌.mp3", "utf-8");
    write_file(home.music() + "/\xB8\xE8.mp3", "gbk");
    EXPECT_EQ(read_entire_file(t(home.music() + "/歌.mp3")), Bytes::of("utf-8"));
}

// Gathers every match as UTF-8. It also checks that the search has closed itself once
// next_matching_file returns empty, so callers never close it.
std::vector<std::string> search_all(const std::string& pattern) {
    FileSearch search;
    std::vector<std::string> names;
    for (Text name = search.next_matching_file(t(pattern)); !name.empty(); name = search.next_matching_file({})) {
        names.push_back(utf8_from_text(name));
    }
    EXPECT_FALSE(search.is_open()) << "the search closes itself at its end";
    return names;
}

// Only regular files directly in the folder match: sub/d.mp3 and the folder named folder.mp3 are
// left out. "*" matches names starting with "." or "_", but not "e.mp3x" or a bare "mp3".
TEST(FileSearch, MatchesFilesOfOneFolderIgnoringCaseInNtfsOrder) {
    TempHome home;
    const std::string m = home.music();
    for (const char* name : {"b.mp3", "A.MP3", "c.Mp3", ".hidden.mp3", "_under.mp3", "音乐.mp3", "x.wav", "e.mp3x",
                             "mp3", "sub/d.mp3"}) {
        write_file(m + "/" + name, "x");
    }
    ::mkdir((m + "/folder.mp3").c_str(), 0755);
    // Upper-cased, "_" (0x5F) sorts after the letters, and "." before them.
    EXPECT_EQ(search_all(m + "/*.MP3"),
              (std::vector<std::string>{".hidden.mp3", "A.MP3", "b.mp3", "c.Mp3", "_under.mp3", "音乐.mp3"}));
    EXPECT_EQ(search_all(m + "/*.wav"), std::vector<std::string>{"x.wav"});
    // "?" matches exactly one character, so only the single-letter names qualify.
    EXPECT_EQ(search_all(m + "/?.mp3"), (std::vector<std::string>{"A.MP3", "b.mp3", "c.Mp3"}));
    EXPECT_EQ(search_all(m + "/*.MID"), std::vector<std::string>{});
    // A missing folder behaves like an empty one: no names and no error.
    EXPECT_EQ(search_all(home.home() + "/NoSuchFolder/*.MP3"), std::vector<std::string>{});
}

// Passing a new pattern drops the rest of the first search, which is why 2.mp3 never appears.
TEST(FileSearch, ANewPatternClosesTheOpenSearch) {
    TempHome home;
    write_file(home.music() + "/1.mp3", "x");
    write_file(home.music() + "/2.mp3", "x");
    write_file(home.music() + "/3.wav", "x");
    FileSearch search;
    EXPECT_EQ(search.next_matching_file({}), Text()) << "no search open";
    EXPECT_EQ(search.next_matching_file(t(home.music() + "/*.MP3")), Text("1.mp3"));
    EXPECT_EQ(search.next_matching_file(t(home.music() + "/*.WAV")), Text("3.wav"));
    EXPECT_EQ(search.next_matching_file({}), Text());
    EXPECT_FALSE(search.is_open());
}

// Bounds may come in either order and both are included. 300 draws over three values make it very
// unlikely that one of them never appears.
TEST(Random, BoundsAreOrderedAndBothIncluded) {
    seed_random();
    std::set<int> seen;
    for (int i = 0; i < 300; ++i) {
        int v = random_in_range(3, 1);
        ASSERT_TRUE(v >= 1 && v <= 3) << v;
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(random_in_range(5, 5), 5);
    int wide = random_in_range(INT_MAX, INT_MIN);
    (void)wide;  // the full range must not overflow
}

// The worker body gets the stop flag by const reference and loops until stop_and_join sets it.
TEST(WorkerThread, StopsCooperativelyBetweenSteps) {
    std::atomic<int> steps{0};
    WorkerThread worker([&](const std::atomic<bool>& stop) {
        while (!stop) ++steps;
    });
    EXPECT_TRUE(worker.started());
    while (steps < 10) std::this_thread::yield();
    worker.stop_and_join();
    EXPECT_TRUE(worker.finished());
    int after = steps;
    EXPECT_EQ(steps, after);

    WorkerThread quick([](const std::atomic<bool>&) {});
    // Stopping a worker whose body has already returned must still succeed, and so must a second
    // call.
    quick.stop_and_join();
    quick.stop_and_join();  // twice is harmless
    EXPECT_TRUE(quick.finished());
    // running_count counts live workers; both have been joined, so it must be 0.
    EXPECT_EQ(WorkerThread::running_count(), 0);
}

}  // namespace
}  // namespace mf
