// Reads profile values from fuzzer bytes taken as the INI file, then writes one key
// and checks that it reads back and that another key did not change.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/profile.h"
#include "text/encoding.h"

namespace {

std::string temp_file() {
    static std::string path = [] {
        // tmpfs when there is one: every write is synced to disk.
        std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string dir = base + "/mf-fuzz-ini-" + std::to_string(::getpid());
        ::mkdir(dir.c_str(), 0700);
        static std::string remove_at_exit = dir;
        std::atexit([] {
            ::unlink((remove_at_exit + "/config.ini").c_str());
            ::rmdir(remove_at_exit.c_str());
        });
        return dir + "/config.ini";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using mf::Text;
    const std::string path_utf8 = temp_file();
    FILE* f = std::fopen(path_utf8.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    const Text path = mf::text_from_utf8(path_utf8);
    const Text section = mf::text_from_utf8("设置");
    const Text keys[] = {mf::text_from_utf8("透明度"), mf::text_from_utf8("背景图片"), Text("x"), Text("K")};
    for (const Text& key : keys) {
        Text v = mf::read_config_value(path, section, key, "default");
        if (v.length() > 10239) std::abort();
        mf::read_config_value(path, Text("s"), key, Text());
    }

    const Text other_before = mf::read_config_value(path, section, Text("x"), "none");
    if (!mf::write_config_value(path, section, Text("k"), "written")) std::abort();
    if (mf::read_config_value(path, section, Text("K"), "none") != Text("written")) std::abort();
    if (mf::read_config_value(path, section, Text("x"), "none") != other_before) std::abort();
    return 0;
}
