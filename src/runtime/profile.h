// INI profile values with the Windows profile semantics: section and key names
// compared without regard to ASCII case, values trimmed, one key per call. The file
// is code page 936 text with CR LF line ends; a write replaces the file through a
// temporary file renamed over it, so a failed write never leaves half a file. The
// temporary has no name until it is complete, and temporaries that killed writers
// left behind are removed at the next write.
#pragma once

#include "text/text.h"

namespace mf {

// The value of the key, at most 10,239 bytes (a 10,240-byte buffer with its
// terminator); `fallback` when the file, the section or the key is missing. A key
// present with an empty value reads as the empty text.
Text read_config_value(const Text& path, const Text& section, const Text& key, const Text& fallback);
// Writes key=value into the section (created when missing; the file too). False when
// the file cannot be written.
bool write_config_value(const Text& path, const Text& section, const Text& key, const Text& value);

}  // namespace mf
