// Paths that are no regular file but are named like songs: a FIFO, a device node, a
// folder, links that lead nowhere or in a circle. Listed from the music folder or
// dropped, each gives a row of 00:00, and nothing waits on them.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "song_files.h"

namespace mf::test {
namespace {

namespace fs = std::filesystem;

// Ends the test program when the test has not ended in time: a blocked open never
// returns (nor does closing the player, which waits for its loader), and a test that
// hangs tells nothing.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock lock(mutex_);
              if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "blocked: the test did not end within %lld s\n",
                               static_cast<long long>(limit.count()));
                  std::_Exit(1);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

struct SpecialKind {
    const char* name;
    bool is_folder;  // the music folder's search skips folders
};
constexpr SpecialKind kKinds[] = {
    {"fifo", false},      {"node", false},      {"zero-link", false}, {"folder", true},
    {"folder-link", true}, {"dangling", false}, {"looping", false},
};
constexpr const char* kExtensions[] = {".mp3", ".wav", ".mid", ".wma"};

// Makes `path` as this kind of entry; false when the system does not let us (a
// device node needs root).
bool make_special(const std::string& kind, const std::string& path) {
    if (kind == "fifo") return ::mkfifo(path.c_str(), 0644) == 0;
    if (kind == "node") return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;  // like /dev/zero
    std::error_code error;
    if (kind == "zero-link") fs::create_symlink("/dev/zero", path, error);
    if (kind == "folder") fs::create_directory(path, error);
    if (kind == "folder-link") fs::create_directory_symlink(fs::path(path).parent_path(), path, error);
    if (kind == "dangling") fs::create_symlink(path + ".gone", path, error);
    if (kind == "looping") fs::create_symlink(fs::path(path).filename(), path, error);
    return !error;
}

// Every kind named as every song kind in `folder`; the names made, and of those the
// ones that are no folder. A FIFO named as the lyric file of the FIFO songs waits
// too, for when one is played.
struct Specials {
    std::set<std::string> all, not_folders;
};
Specials make_specials(const std::string& folder) {
    Specials made;
    for (const SpecialKind& kind : kKinds) {
        for (const char* extension : kExtensions) {
            const std::string name = std::string(kind.name) + extension;
            if (!make_special(kind.name, folder + "/" + name)) continue;
            made.all.insert(name);
            if (!kind.is_folder) made.not_folders.insert(name);
        }
    }
    ::mkfifo((folder + "/fifo.lrc").c_str(), 0644);
    return made;
}

class SpecialFilesTest : public SongsTest {
    // Outlives TearDown, which closes the player.
    Watchdog watchdog_{std::chrono::seconds(60)};
};

TEST_F(SpecialFilesTest, InTheMusicFolderTheyAreListedAt0000AndPlayNothing) {
    add_song("good.wav", 3);
    const std::set<std::string> specials = make_specials(home.music()).not_folders;
    start();
    EXPECT_FALSE(ui().LoadingLabel.element_visible());
    EXPECT_EQ(player.g.g_loaderThread, 0);
    ASSERT_EQ(ui().PlaylistView.row_count(), static_cast<int>(specials.size()) + 1) << "folders are not listed";
    std::set<std::string> listed;
    for (int row = 1; row <= ui().PlaylistView.row_count(); ++row) {
        const std::string name = fs::path(utf8_from_text(cell(row, 2))).filename().string();
        listed.insert(name);
        EXPECT_EQ(cell(row, 6), Text(name == "good.wav" ? "00:03" : "00:00")) << name;
        EXPECT_EQ(cell(row, 3), Text()) << name;
    }
    listed.erase("good.wav");
    EXPECT_EQ(listed, specials);

    // Playing one of them opens nothing and waits on nothing (nor on its lyric file);
    // the good song still plays after it.
    for (int row = 1; row <= ui().PlaylistView.row_count(); ++row) {
        if (cell(row, 6) == Text("00:03")) continue;
        double_click(row, 2);
        EXPECT_EQ(device().state(), SimMediaDevice::State::Closed) << utf8_from_text(cell(row, 2));
    }
    for (int row = 1; row <= ui().PlaylistView.row_count(); ++row) {
        if (cell(row, 6) == Text("00:03")) double_click(row, 2);
    }
    EXPECT_EQ(device().state(), SimMediaDevice::State::Playing);
}

TEST_F(SpecialFilesTest, DroppedEachGetsARowAt0000) {
    const std::string folder = home.home() + "/dropped";
    fs::create_directory(folder);
    const std::set<std::string> specials = make_specials(folder).all;
    start();
    Text drop;
    for (const std::string& name : specials) drop += TempHome::text(folder + "/" + name) + Text("\r\n");
    ui().WindowDropTarget.user_drop(drop);
    EXPECT_TRUE(platform.message_boxes().empty());
    ASSERT_EQ(ui().PlaylistView.row_count(), static_cast<int>(specials.size()));
    for (int row = 1; row <= ui().PlaylistView.row_count(); ++row)
        EXPECT_EQ(cell(row, 6), Text("00:00")) << utf8_from_text(cell(row, 2));
}

}  // namespace
}  // namespace mf::test
