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
// UTF-16 code units to Text; U+0000 and U+FEFF are dropped, an odd last byte too.
Text text_from_utf16(std::string_view bytes, bool big_endian);
// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool is_utf8(std::string_view bytes);

// File names and paths at the file system boundary. Linux names are bytes: a name
// in UTF-8 becomes its characters; any other name (GBK from a Windows archive, say)
// keeps its bytes, so it shows as code page 936 text when it is GBK.
Text text_from_os_path(std::string_view path);
// The reverse, folder by folder: a part that came from a name kept as bytes is written
// back as those bytes. Where both spellings could be meant, the path that exists on
// disk wins (UTF-8 first, the other where only it leads on to the rest), so every name
// that text_from_os_path gave leads back to its file; from the first part that exists
// in neither spelling on, the parts are written in UTF-8.
std::string os_path_from_text(const Text& path);

}  // namespace mf
