#include "runtime/services.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "text/encoding.h"
#include "text/text_ops.h"

namespace mf {

// ---- environment and folders ----

namespace {

std::string env_utf8(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string home_utf8() {
    std::string home = env_utf8("HOME");
    if (!home.empty()) return home;
    // No HOME: the account's home folder, as the shell would have set it.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

std::string config_home_utf8() {
    std::string dir = env_utf8("XDG_CONFIG_HOME");
    // Relative values are invalid and ignored.
    if (!dir.empty() && dir[0] == '/') return dir;
    return home_utf8() + "/.config";
}

// The value of XDG_MUSIC_DIR in user-dirs.dirs: a double-quoted "$HOME/..." or
// absolute path; empty when the file or the line is missing or malformed.
std::string music_dir_from_user_dirs() {
    Bytes file = read_entire_file(text_from_os_path(config_home_utf8() + "/user-dirs.dirs"));
    std::string_view rest = file.view();
    std::string result;
    while (!rest.empty()) {
        auto nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        constexpr std::string_view key = "XDG_MUSIC_DIR=";
        if (line.substr(0, key.size()) != key) continue;
        line.remove_prefix(key.size());
        if (line.size() < 2 || line.front() != '"') continue;
        auto close = line.find('"', 1);
        if (close == std::string_view::npos) continue;
        std::string value;
        std::string_view quoted = line.substr(1, close - 1);
        for (std::size_t i = 0; i < quoted.size(); ++i) {
            if (quoted[i] == '\\' && i + 1 < quoted.size()) ++i;
            value += quoted[i];
        }
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
            result = home_utf8() + value.substr(5);
        } else if (!value.empty() && value[0] == '/') {
            result = value;
        }
        // A later line overrides an earlier one, as when the shell sources the file.
    }
    return result;
}

}  // namespace

Text get_env_text(const Text& name) {
    const char* v = std::getenv(utf8_from_text(name).c_str());
    return v ? text_from_utf8(v) : Text();
}

Text music_folder() {
    // An exported variable is what its user means; a relative value is invalid.
    std::string dir = env_utf8("XDG_MUSIC_DIR");
    if (dir.empty() || dir[0] != '/') dir = music_dir_from_user_dirs();
    if (dir.empty()) dir = home_utf8() + "/Music";
    if (dir.back() != '/') dir += '/';
    return text_from_os_path(dir);
}

Text config_home() {
    return text_from_os_path(config_home_utf8());
}

// ---- files ----

bool path_exists(const Text& path) {
    struct stat st {};
    return !path.empty() && ::stat(os_path_from_text(path).c_str(), &st) == 0;
}

namespace {

// Non-blocking open, then regular files only: a pipe or a device named as a picture
// must neither hang the program nor fill its memory. A file of more than `refuse_above`
// bytes gives nothing (told from its size before anything is read); of a longer file
// only the first `keep` bytes are read.
Bytes read_regular_file(const Text& path, std::uint64_t refuse_above, std::size_t keep) {
    int fd = ::open(os_path_from_text(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    Bytes out;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > refuse_above) {
        ::close(fd);
        return {};
    }
    auto& data = out.vector();
    if (st.st_size > 0) data.reserve(std::min(static_cast<std::size_t>(st.st_size), keep));
    std::uint8_t buffer[65536];
    while (data.size() < keep) {
        ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, keep - data.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return {};
        }
        if (n == 0) break;
        data.insert(data.end(), buffer, buffer + n);
        if (data.size() > refuse_above) {  // it grew while being read
            ::close(fd);
            return {};
        }
    }
    ::close(fd);
    return out;
}

}  // namespace

Bytes read_entire_file(const Text& path, std::uint64_t max_bytes) {
    return read_regular_file(path, max_bytes, SIZE_MAX);
}

Bytes read_file_start(const Text& path, std::size_t max_bytes) {
    return read_regular_file(path, UINT64_MAX, max_bytes);
}

bool create_folder_path(const Text& path) {
    if (path.empty()) return false;
    const std::string full = os_path_from_text(path);
    // Each level from the top; one that exists already is fine.
    for (std::size_t slash = full.find('/', 1); ; slash = full.find('/', slash + 1)) {
        const std::string level = full.substr(0, slash);
        if (::mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat st {};
    return ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- the file search ----

namespace {

// One character of code page 936 text: a lead byte takes the byte after it when that
// can follow a lead byte (a digit of a four-byte code, or 0x40 and up), so the dot of
// a name kept as bytes that are no GBK ("caf\xE9.mp3") still starts its extension.
std::size_t char_length(std::string_view s, std::size_t i) {
    if (!is_lead_byte(static_cast<unsigned char>(s[i])) || i + 1 >= s.size()) return 1;
    const auto next = static_cast<unsigned char>(s[i + 1]);
    return next >= 0x40 || (next >= '0' && next <= '9') ? 2 : 1;
}

char fold(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_char(std::string_view a, std::size_t i, std::size_t na, std::string_view b, std::size_t j, std::size_t nb) {
    if (na != nb) return false;
    for (std::size_t k = 0; k < na; ++k) {
        if (fold(a[i + k]) != fold(b[j + k])) return false;
    }
    return true;
}

// '*' any run of characters, '?' one character, other characters compared without
// regard to ASCII case.
bool glob_match(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    std::size_t star_p = std::string_view::npos, star_n = 0;
    while (n < name.size()) {
        std::size_t nl = char_length(name, n);
        if (p < pattern.size() && pattern[p] == '*') {
            star_p = ++p;
            star_n = n;
            continue;
        }
        if (p < pattern.size()) {
            std::size_t pl = char_length(pattern, p);
            if ((pattern[p] == '?' && pl == 1) || same_char(pattern, p, pl, name, n, nl)) {
                p += pl;
                n += nl;
                continue;
            }
        }
        if (star_p == std::string_view::npos) return false;
        p = star_p;
        star_n += char_length(name, star_n);
        n = star_n;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// NTFS order: names compared upper-cased, byte by byte.
bool ntfs_less(const std::string& a, const std::string& b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto ca = static_cast<unsigned char>(fold(a[i]));
        auto cb = static_cast<unsigned char>(fold(b[i]));
        if (ca != cb) return ca < cb;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;  // names that differ in case only: a stable order all the same
}

}  // namespace

struct FileSearch::State {
    std::vector<Text> names;
    std::size_t next = 0;
};

FileSearch::FileSearch() = default;
FileSearch::~FileSearch() = default;

void FileSearch::close() {
    state_.reset();
}

bool FileSearch::is_open() const {
    return state_ != nullptr;
}

Text FileSearch::next_matching_file(const Text& pattern) {
    if (!pattern.empty()) {
        close();
        // By bytes: "/" is never the second byte of a character, and a folder kept as
        // bytes that are no GBK ("caf\xE9/") must not hide its slash.
        const std::string_view p = pattern.view();
        const std::size_t slash = p.rfind('/');
        const std::string folder = slash == std::string_view::npos ? "."
                                   : slash == 0                    ? "/"
                                                                   : os_path_from_text(Text(p.substr(0, slash)));
        const Text name_pattern = slash == std::string_view::npos ? pattern : Text(p.substr(slash + 1));
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return {};
        std::vector<std::string> found;
        while (dirent* e = ::readdir(dir)) {
            std::string name = e->d_name;
            struct stat st {};
            // Folders are skipped ("." and ".." too); an entry that cannot be looked
            // at (a dangling link) is listed like a file. Only an entry whose type the
            // folder does not tell (a link, or a file system that keeps no types) is
            // looked at: a folder of thousands of songs needs no call per file.
            const bool told = e->d_type != DT_UNKNOWN && e->d_type != DT_LNK;
            if (told ? e->d_type == DT_DIR : ::fstatat(dirfd(dir), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode))
                continue;
            if (name == "." || name == "..") continue;
            if (glob_match(name_pattern.view(), text_from_os_path(name).view())) found.push_back(std::move(name));
        }
        ::closedir(dir);
        std::sort(found.begin(), found.end(), ntfs_less);
        state_ = std::make_unique<State>();
        for (auto& n : found) state_->names.push_back(text_from_os_path(n));
    }
    if (!state_ || state_->next >= state_->names.size()) {
        close();
        return {};
    }
    return state_->names[state_->next++];
}

// ---- random numbers ----

namespace {

std::mutex g_random_mutex;
std::mt19937 g_random;

}  // namespace

void seed_random() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    std::lock_guard lock(g_random_mutex);
    g_random.seed(static_cast<std::uint32_t>(ns ^ (ns >> 32)));
}

int random_in_range(int a, int b) {
    if (a > b) std::swap(a, b);
    std::uniform_int_distribution<int> pick(a, b);
    std::lock_guard lock(g_random_mutex);
    return pick(g_random);
}

// ---- worker threads ----

namespace {
std::atomic<int> g_running_workers{0};
thread_local const std::atomic<bool>* t_current_stop = nullptr;
}  // namespace

struct WorkerThread::Impl {
    std::thread thread;
};

WorkerThread::WorkerThread(std::function<void(const std::atomic<bool>& stop)> routine) : impl_(std::make_unique<Impl>()) {
    ++g_running_workers;
    try {
        impl_->thread = std::thread([this, routine = std::move(routine)] {
            t_current_stop = &stop_;
            routine(stop_);
            finished_ = true;
            --g_running_workers;
        });
        started_ = true;
    } catch (const std::system_error&) {
        --g_running_workers;
        finished_ = true;
    }
}

WorkerThread::~WorkerThread() {
    stop_and_join();
}

void WorkerThread::stop_and_join() {
    stop_ = true;
    if (!impl_->thread.joinable()) return;
    // The routine cannot wait for itself: let it end on its own.
    if (impl_->thread.get_id() == std::this_thread::get_id()) {
        impl_->thread.detach();
    } else {
        impl_->thread.join();
    }
}

int WorkerThread::running_count() {
    return g_running_workers;
}

const std::atomic<bool>* WorkerThread::current_stop() {
    return t_current_stop;
}

}  // namespace mf
