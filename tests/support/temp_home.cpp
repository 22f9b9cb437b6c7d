/*
 * Gives each test a throwaway home folder and puts the environment back afterwards. ScopedEnv
 * saves a variable's value, or its absence, before the first set or unset of that name, and its
 * destructor writes those values back. TempHome makes a unique folder under the system temp
 * directory with Music and .config inside, then uses its ScopedEnv to point HOME there and clear
 * XDG_CONFIG_HOME and XDG_MUSIC_DIR. Its destructor body deletes the tree before the member
 * ScopedEnv restores the variables. The file helpers take UTF-8 paths and work on raw bytes.
 */
#include "support/temp_home.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "text/encoding.h"

namespace fs = std::filesystem;

namespace mf::test {

ScopedEnv::~ScopedEnv() {
    for (auto& [name, value] : saved_) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}

void ScopedEnv::remember(const std::string& name) {
    // Only the first change to a name is saved, so setting a variable twice still restores the
    // value it had before either change.
    if (saved_.count(name)) return;
    const char* v = std::getenv(name.c_str());
    // nullopt records that the variable was unset, so the destructor removes it instead of setting
    // it to an empty string.
    saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
}

void ScopedEnv::set(const std::string& name, const std::string& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::unset(const std::string& name) {
    remember(name);
    ::unsetenv(name.c_str());
}

TempHome::TempHome() {
    std::string pattern = (fs::temp_directory_path() / "mf-home-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside pattern's own buffer, so pattern then holds the folder
    // that was made.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    home_ = pattern;
    fs::create_directories(music());
    fs::create_directories(config());
    env_.set("HOME", home_);
    env_.unset("XDG_CONFIG_HOME");
    env_.unset("XDG_MUSIC_DIR");
}

TempHome::~TempHome() {
    // Folders a test made unreadable or unwritable must still go.
    std::error_code ec;
    // The error_code overloads keep the destructor from throwing. Each folder gets owner rwx when
    // it is reached, before increment descends into it, so a folder a test locked can then be
    // entered.
    for (auto it = fs::recursive_directory_iterator(home_, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Symlinked folders are skipped because fs::permissions would change the link's target,
        // which may lie outside the home.
        if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    // The iterator never yields its own root, so the root's permissions are set separately.
    fs::permissions(home_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(home_, ec);
}

Text TempHome::text(const std::string& utf8_path) {
    return text_from_utf8(utf8_path);
}

void write_file(const std::string& utf8_path, std::string_view bytes) {
    fs::path p(utf8_path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Checking the stream once after the write catches both a failed open and a failed write.
    if (!out) throw std::runtime_error("cannot write " + utf8_path);
}

std::string read_file(const std::string& utf8_path) {
    std::ifstream in(utf8_path, std::ios::binary);
    std::ostringstream s;
    // When the file cannot be opened, nothing is copied and the returned string is empty.
    s << in.rdbuf();
    return s.str();
}

bool file_exists(const std::string& utf8_path) {
    std::error_code ec;
    // With an error_code, a path that cannot be examined counts as absent instead of throwing.
    return fs::exists(utf8_path, ec);
}

}  // namespace mf::test
