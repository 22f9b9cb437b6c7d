#include "runtime/fatal.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "text/encoding.h"

namespace mf {
namespace {

std::mutex g_mutex;
std::function<void(const Text&, const Text&)> g_show_box;
std::function<void()> g_end;
std::atomic<bool> g_raised{false};
std::atomic<void*> g_reserve{nullptr};
std::atomic<bool> g_out_of_memory{false};

[[noreturn]] void report_out_of_memory(const std::string& size) {
    std::free(g_reserve.exchange(nullptr));
    if (g_out_of_memory.exchange(true)) {
        // Memory ran out again while the first failure is reported (its box being
        // drawn, or on another thread): end at once, with nothing left to allocate.
        static const char said[] = "out of memory\n";
        [[maybe_unused]] auto n = ::write(2, said, sizeof said - 1);
        _exit(255);
    }
    // Only reached again when a test's ending throws.
    struct Reset {
        ~Reset() { g_out_of_memory = false; }
    } reset;
    fatal_runtime_error(text_from_utf8("分配 " + size + " 字节内存失败!"));
}

}  // namespace

void fatal_out_of_memory(std::size_t bytes) {
    report_out_of_memory(std::to_string(bytes));
}

void fatal_out_of_memory() {
    report_out_of_memory("?");
}

void keep_memory_reserve(std::size_t bytes) {
    std::free(g_reserve.exchange(std::malloc(bytes)));
}

bool fatal_error_raised() {
    return g_raised;
}

void set_fatal_error_box(std::function<void(const Text& caption, const Text& text)> show) {
    std::lock_guard lock(g_mutex);
    g_show_box = std::move(show);
}

void set_fatal_error_exit(std::function<void()> end) {
    std::lock_guard lock(g_mutex);
    g_end = std::move(end);
}

void fatal_runtime_error(const Text& message) {
    g_raised = true;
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
    if (end) {
        struct Reset {
            ~Reset() { g_raised = false; }
        } reset;
        end();
    }
    // No exit routine runs: the process ends here with exit code -1.
    _exit(255);
}

}  // namespace mf
