// The text of the two window forms, embedded at build time.
#pragma once

#include <string_view>

namespace mf {

std::string_view main_window_form();
std::string_view settings_window_form();

}  // namespace mf
