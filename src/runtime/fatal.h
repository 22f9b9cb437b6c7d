// The fatal run-time error: a box captioned "错误" whose text begins "运行时出错!",
// then the process ends with exit code -1 at once (no exit routine runs).
#pragma once

#include <cstddef>
#include <functional>

#include "text/text.h"

namespace mf {

[[noreturn]] void fatal_runtime_error(const Text& message);
// The backend shows the box; without one the message goes to stderr.
void set_fatal_error_box(std::function<void(const Text& caption, const Text& text)> show);
// Running out of memory: the fatal error "分配 %d 字节内存失败!" with the size asked
// for; a "?" in its place when a library reports the failure without its size.
[[noreturn]] void fatal_out_of_memory(std::size_t bytes);
[[noreturn]] void fatal_out_of_memory();
// Keeps a block of memory in reserve, given back when memory runs out so that the
// fatal box can still be drawn.
void keep_memory_reserve(std::size_t bytes);
// True once a fatal error is being reported (its box may be up).
bool fatal_error_raised();
// Tests replace the ending of the process (it must not return normally: throw).
void set_fatal_error_exit(std::function<void()> end);

}  // namespace mf
