// Conversions between our Text (code page 936, as GB18030) and the operating
// system's UTF-8. Only backends and services call these: file names, environment
// values, dropped paths, dialog results and strings shown on screen.
#pragma once

#include <string>
#include <string_view>

#include "text/text.h"

namespace mf {

// UTF-8 to Text. A byte sequence that is not UTF-8 becomes '?'.
Text text_from_utf8(std::string_view utf8);
// Text to UTF-8. A byte sequence that is not GB18030 becomes '?'.
std::string utf8_from_text(const Text& text);
// Unicode code points to Text; U+0000 ends the text, surrogates become '?'.
Text text_from_code_points(std::u32string_view code_points);

}  // namespace mf
