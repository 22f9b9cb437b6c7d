#include "text/encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace mf {
namespace {

bool is_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// One iconv descriptor per direction and thread: opening one costs more than
// converting a file name.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts `in`; an invalid or incomplete input unit becomes '?' and is skipped
    // by `skip` bytes.
    std::string convert(std::string_view in, std::size_t skip) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out;
        out.resize(in.size() * 2 + 16);
        char* src = const_cast<char*>(in.data());
        std::size_t src_left = in.size();
        std::size_t used = 0;
        while (src_left > 0) {
            char* dst = out.data() + used;
            std::size_t dst_left = out.size() - used;
            std::size_t r = iconv(cd_, &src, &src_left, &dst, &dst_left);
            used = out.size() - dst_left;
            if (r != static_cast<std::size_t>(-1)) break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
            } else {  // EILSEQ or EINVAL: mark and step over the bad unit
                if (out.size() - used < 1) out.resize(out.size() * 2);
                out[used++] = '?';
                std::size_t n = std::min(skip, src_left);
                src += n;
                src_left -= n;
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            }
        }
        out.resize(used);
        return out;
    }

private:
    iconv_t cd_;
};

}  // namespace

Text text_from_utf8(std::string_view utf8) {
    utf8 = utf8.substr(0, utf8.find('\0'));
    if (is_ascii(utf8)) return Text(utf8);
    thread_local Converter to_gb("GB18030", "UTF-8");
    return Text(to_gb.convert(utf8, 1));
}

std::string utf8_from_text(const Text& text) {
    if (is_ascii(text.view())) return text.bytes();
    thread_local Converter to_utf8("UTF-8", "GB18030");
    return to_utf8.convert(text.view(), 1);
}

Text text_from_code_points(std::u32string_view code_points) {
    code_points = code_points.substr(0, code_points.find(U'\0'));
    std::string utf32, ascii;
    utf32.reserve(code_points.size() * 4);
    bool all_ascii = true;
    for (char32_t c : code_points) {
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = U'?';
        if (all_ascii && c < 0x80) ascii += static_cast<char>(c);
        all_ascii = all_ascii && c < 0x80;
        for (int k = 0; k < 4; ++k) utf32 += static_cast<char>((c >> (8 * k)) & 0xFF);
    }
    if (all_ascii) return Text(std::move(ascii));
    thread_local Converter to_gb("GB18030", "UTF-32LE");
    return Text(to_gb.convert(utf32, 4));
}

}  // namespace mf
