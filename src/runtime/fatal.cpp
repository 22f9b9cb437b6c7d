#include "runtime/fatal.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "text/encoding.h"

namespace mf {
namespace {

std::mutex g_mutex;
std::function<void(const Text&, const Text&)> g_show_box;
std::function<void()> g_end;

}  // namespace

void set_fatal_error_box(std::function<void(const Text& caption, const Text& text)> show) {
    std::lock_guard lock(g_mutex);
    g_show_box = std::move(show);
}

void set_fatal_error_exit(std::function<void()> end) {
    std::lock_guard lock(g_mutex);
    g_end = std::move(end);
}

void fatal_runtime_error(const Text& message) {
    std::function<void(const Text&, const Text&)> show;
    std::function<void()> end;
    {
        std::lock_guard lock(g_mutex);
        show = g_show_box;
        end = g_end;
    }
    Text caption = text_from_utf8("错误");
    Text text = text_from_utf8("运行时出错!\n") + message;
    if (show) {
        show(caption, text);
    } else {
        std::fprintf(stderr, "%s\n", utf8_from_text(text).c_str());
    }
    if (end) end();
    // No exit routine runs: the process ends here with exit code -1.
    _exit(255);
}

}  // namespace mf
