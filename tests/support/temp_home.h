// A temporary home folder for a test: HOME points at it (XDG_CONFIG_HOME and
// XDG_MUSIC_DIR unset) for
// the test's lifetime, with an empty Music folder and an empty .config folder.
// Everything is removed and the environment restored afterwards.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"

namespace mf::test {

// Sets or unsets environment variables and restores them when it goes.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    void set(const std::string& name, const std::string& value);
    void unset(const std::string& name);

private:
    void remember(const std::string& name);
    std::map<std::string, std::optional<std::string>> saved_;
};

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    // UTF-8 paths, no trailing "/".
    const std::string& home() const { return home_; }
    std::string music() const { return home_ + "/Music"; }
    std::string config() const { return home_ + "/.config"; }
    // A UTF-8 path as the player sees it (code page 936 Text).
    static Text text(const std::string& utf8_path);

    ScopedEnv& env() { return env_; }

private:
    std::string home_;
    ScopedEnv env_;
};

// Writes (or replaces) a file with these bytes; creates missing parent folders.
void write_file(const std::string& utf8_path, std::string_view bytes);
// The file's bytes; empty when it cannot be read.
std::string read_file(const std::string& utf8_path);
bool file_exists(const std::string& utf8_path);

}  // namespace mf::test
