#include "runtime/profile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/services.h"
#include "text/encoding.h"
#include "text/text_ops.h"

namespace mf {
namespace {

// A value arrives through a buffer of this many bytes, its terminator included.
constexpr std::size_t kValueBuffer = 10240;

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool same_name(std::string_view a, const Text& b) {
    return lowercase_ascii(Text(a)) == lowercase_ascii(b);
}

// The name of a section line "[name]": what lies between the '[' and the last ']',
// trimmed. The line is walked character by character, so a ']' that is the second
// byte of a double-byte character does not count. False for any other line, also
// for a '[' without a ']' (such a line is no section header).
bool section_name(std::string_view line, std::string_view& name) {
    line = trim_blanks(line);
    if (line.empty() || line.front() != '[') return false;
    std::size_t close = std::string_view::npos;
    for (std::size_t i = 1; i < line.size(); i += is_lead_byte(static_cast<unsigned char>(line[i])) ? 2 : 1) {
        if (line[i] == ']') close = i;
    }
    if (close == std::string_view::npos) return false;
    name = trim_blanks(line.substr(1, close - 1));
    return true;
}

// Splits "key=value" at the first '='; false for a line without one. ('=' is never
// the second byte of a double-byte character.)
bool key_line(std::string_view line, std::string_view& key, std::string_view& value) {
    auto eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    key = trim_blanks(line.substr(0, eq));
    value = trim_blanks(line.substr(eq + 1));
    return true;
}

// The lines of the file, each with its own line end kept.
std::vector<std::string_view> split_lines(std::string_view data) {
    std::vector<std::string_view> lines;
    while (!data.empty()) {
        auto nl = data.find('\n');
        std::size_t n = nl == std::string_view::npos ? data.size() : nl + 1;
        lines.push_back(data.substr(0, n));
        data.remove_prefix(n);
    }
    return lines;
}

std::string_view without_line_end(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

bool has_line_break(const Text& t) {
    return t.view().find_first_of("\r\n") != std::string_view::npos;
}

// Reads the whole file; false when it exists but cannot be read. A missing file
// reads as empty.
bool read_existing(const std::string& path, std::string& data, mode_t& mode, bool& exists) {
    exists = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);  // a FIFO must not block
    if (fd < 0) return errno == ENOENT;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    exists = true;
    mode = st.st_mode & 07777;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

constexpr std::string_view kTempMark = ".tmp";

// "<pid>-<n>" as a temporary's name ends; false for any other ending.
bool temporary_owner(std::string_view rest, pid_t& pid) {
    auto dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size()) return false;
    for (std::size_t i = 0; i < rest.size(); ++i)
        if (i != dash && (rest[i] < '0' || rest[i] > '9')) return false;
    if (dash > 9) return false;
    pid = static_cast<pid_t>(std::stol(std::string(rest.substr(0, dash))));
    return pid > 0;
}

// A writer on another machine that shares the folder (a home on NFS) has a pid that
// means nothing here: its temporary is told from a leftover by its age. A write takes
// well under a second; the rest is room for a slow file server and clocks that differ.
constexpr time_t kLeftoverAge = 5 * 60;

// Temporaries of `file` left by writers of ours that were killed before their
// rename: removed when their process is gone here and they are older than any write.
// Another process's temporary may be in the middle of its write and stays.
void remove_stale_temporaries(const std::string& folder, std::string_view file) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    const pid_t self = ::getpid();
    const time_t now = ::time(nullptr);
    while (const dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        if (name.size() <= file.size() + kTempMark.size() || name.substr(0, file.size()) != file ||
            name.substr(file.size(), kTempMark.size()) != kTempMark)
            continue;
        pid_t pid = 0;
        if (!temporary_owner(name.substr(file.size() + kTempMark.size()), pid) || pid == self) continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || now - st.st_mtime < kLeftoverAge)
            continue;
        ::unlinkat(::dirfd(dir), e->d_name, 0);
    }
    ::closedir(dir);
}

std::string temporary_name(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return path + std::string(kTempMark) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// A new file beside `path`, created exclusively; the process's umask applies to
// `mode`. -1 when none can be made.
int create_temporary(const std::string& path, mode_t mode, std::string& temp) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = temporary_name(path);
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool fill(int fd, const std::string& contents, bool exists, mode_t mode) {
    // An existing file keeps its permissions.
    return (!exists || ::fchmod(fd, mode) == 0) && write_all(fd, contents) && ::fsync(fd) == 0;
}

// Writes the contents into a file without a name in `folder` and then names it, so
// a kill during the write leaves nothing behind. False (and nothing named) when the
// file system cannot do it.
bool write_unnamed(const std::string& folder, const std::string& path, const std::string& contents, bool exists,
                   mode_t mode, std::string& temp) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, exists ? 0600 : 0666);
    if (fd < 0) return false;
    bool named = false;
    if (fill(fd, contents, exists, mode)) {
        const std::string proc = "/proc/self/fd/" + std::to_string(fd);
        for (int attempt = 0; attempt < 100 && !named; ++attempt) {
            temp = temporary_name(path);
            // Naming a file by its descriptor needs a capability; its /proc link does not.
            named = ::linkat(fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0 ||
                    ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0;
            if (!named && errno != EEXIST) break;
        }
    }
    const bool ok = ::close(fd) == 0 && named;
    if (!ok && named) ::unlink(temp.c_str());
    return ok;
}

// Writes the new contents beside the file and renames them over it, so the file is
// either the old one or the new one, never half of either.
bool replace_file(const std::string& path, const std::string& contents, bool exists, mode_t mode) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = path.substr(0, slash + 1);
    remove_stale_temporaries(folder, std::string_view(path).substr(slash + 1));
    std::string temp;
    bool ok = write_unnamed(folder, path, contents, exists, mode, temp);
    if (!ok) {
        int fd = create_temporary(path, exists ? 0600 : 0666, temp);
        if (fd < 0) return false;
        ok = fill(fd, contents, exists, mode);
        ok = ::close(fd) == 0 && ok;
    }
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        if (!temp.empty()) ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable.
    if (int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// The file a write goes to: the target of a symbolic link, so that the link stays.
std::string write_target(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string target = real;
    std::free(real);
    return target;
}

}  // namespace

Text read_config_value(const Text& path, const Text& section, const Text& key, const Text& fallback) {
    Bytes file = read_entire_file(path);
    bool in_section = false;
    for (std::string_view line : split_lines(file.view())) {
        line = without_line_end(line);
        std::string_view name;
        if (section_name(line, name)) {
            // Only the first section of that name counts.
            if (in_section) break;
            in_section = same_name(name, section);
            continue;
        }
        if (!in_section) continue;
        std::string_view k, v;
        if (!key_line(line, k, v)) {
            // A key without '=' has no value: it reads as missing.
            if (same_name(trim_blanks(line), key)) return fallback;
            continue;
        }
        if (!same_name(k, key)) continue;
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        if (v.size() > kValueBuffer - 1) v = v.substr(0, kValueBuffer - 1);
        return Text(v);
    }
    return fallback;
}

bool write_config_value(const Text& path, const Text& section, const Text& key, const Text& value) {
    // A line break in a name or value would split the line and corrupt the file; a
    // key with '=' or a section with ']' could not be read back.
    if (path.empty() || key.empty() || section.empty()) return false;
    if (has_line_break(section) || has_line_break(key) || has_line_break(value)) return false;
    if (key.view().find('=') != std::string_view::npos) return false;
    if (section.view().find(']') != std::string_view::npos) return false;

    std::string file_path = write_target(os_path_from_text(path));
    std::string old;
    mode_t mode = 0644;
    bool exists = false;
    if (!read_existing(file_path, old, mode, exists)) return false;

    const std::string new_line = key.bytes() + "=" + value.bytes() + "\r\n";
    std::vector<std::string_view> lines = split_lines(old);
    // Find the section, and in it the key or the last line that is not blank.
    std::size_t section_at = lines.size(), key_at = lines.size(), last_filled = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = without_line_end(lines[i]);
        std::string_view name;
        if (section_name(line, name)) {
            if (section_at != lines.size()) break;
            if (same_name(name, section)) section_at = last_filled = i;
            continue;
        }
        if (section_at == lines.size()) continue;
        if (!trim_blanks(line).empty()) last_filled = i;
        // The key's line, with or without '=' (a bare key line gets the value).
        std::string_view k, v;
        if (!key_line(line, k, v)) k = trim_blanks(line);
        if (same_name(k, key)) {
            key_at = i;
            break;
        }
    }

    std::string out;
    out.reserve(old.size() + new_line.size() + section.length() + 8);
    auto append_line = [&out](std::string_view line) {
        out += line;
        if (line.empty() || line.back() != '\n') out += "\r\n";
    };
    if (section_at == lines.size()) {
        for (auto line : lines) append_line(line);
        out += "[" + section.bytes() + "]\r\n" + new_line;
    } else {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i == key_at) {
                out += new_line;
                continue;
            }
            if (key_at == lines.size() && i == last_filled) {
                append_line(lines[i]);
                out += new_line;
                continue;
            }
            out += lines[i];
        }
    }
    return replace_file(file_path, out, exists, mode);
}

}  // namespace mf
