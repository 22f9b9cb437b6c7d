// Readable test failure output for Text and Bytes: printable ASCII as is, other bytes as \xNN.
#pragma once

#include <cstdio>
#include <ostream>
#include <string_view>

#include "text/text.h"

namespace mf {

inline void print_escaped(std::string_view s, std::ostream* os) {
    *os << '"';
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
            *os << static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            *os << buf;
        }
    }
    *os << '"';
}

inline void PrintTo(const Text& t, std::ostream* os) { print_escaped(t.view(), os); }
inline void PrintTo(const Bytes& b, std::ostream* os) { print_escaped(b.view(), os); }

}  // namespace mf
