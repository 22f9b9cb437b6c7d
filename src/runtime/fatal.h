// The fatal run-time error: a box captioned "错误" whose text begins "运行时出错!",
// then the process ends with exit code -1 at once (no exit routine runs).
#pragma once

#include <functional>

#include "text/text.h"

namespace mf {

[[noreturn]] void fatal_runtime_error(const Text& message);
// The backend shows the box; without one the message goes to stderr.
void set_fatal_error_box(std::function<void(const Text& caption, const Text& text)> show);
// Tests replace the ending of the process (it must not return normally: throw).
void set_fatal_error_exit(std::function<void()> end);

}  // namespace mf
