#include "text/encoding.h"

#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <vector>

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
    // by `skip` bytes, or, when `strict`, makes the result `failed` (and empty).
    std::string convert(std::string_view in, std::size_t skip, bool strict = false, bool* failed = nullptr) {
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
            } else if (strict) {
                *failed = true;
                return {};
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

Text text_from_utf16(std::string_view bytes, bool big_endian) {
    std::u32string code_points;
    code_points.reserve(bytes.size() / 2);
    auto unit = [&](std::size_t k) -> char32_t {  // the k-th code unit, 0-based
        auto first = static_cast<std::uint8_t>(bytes[2 * k]), second = static_cast<std::uint8_t>(bytes[2 * k + 1]);
        return big_endian ? char32_t(first << 8 | second) : char32_t(second << 8 | first);
    };
    const std::size_t units = bytes.size() / 2;
    for (std::size_t k = 0; k < units; ++k) {
        char32_t c = unit(k);
        if (c >= 0xD800 && c <= 0xDBFF && k + 1 < units) {
            char32_t low = unit(k + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++k;
            }
        }
        if (c != 0 && c != 0xFEFF) code_points += c;
    }
    return text_from_code_points(code_points);
}

bool is_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        std::size_t n = 0;
        char32_t c = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            n = 1, c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2, c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3, c = b & 0x07;
        } else {
            return false;
        }
        if (bytes.size() - i <= n) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto t = static_cast<unsigned char>(bytes[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            c = c << 6 | (t & 0x3F);
        }
        const char32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

Text text_from_os_path(std::string_view path) {
    path = path.substr(0, path.find('\0'));
    return is_utf8(path) ? text_from_utf8(path) : Text(path);
}

namespace {

bool path_exists(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// A part of a path in both spellings; the bytes alone when they are no GB18030 text.
struct PathPart {
    std::string utf8, bytes;
    bool either = false;
};

// A name can exist in both spellings (an archive unpacked once by a tool that
// converts names and once by one that does not), and only the walk down to the file
// tells which one leads there. Depth first, UTF-8 first; only a part whose two
// spellings both exist is a choice to come back to.
class SpellingSearch {
public:
    explicit SpellingSearch(const std::vector<PathPart>& parts) : parts_(parts) {}

    // The spelling that exists; else the UTF-8 spelling from where the first walk
    // found nothing on disk.
    std::string run() {
        std::string out;
        if (find(0, out, false)) return out;
        return fallback_;
    }

private:
    // Past this many dead ends a part whose two spellings exist is no choice any more:
    // a tree with both spellings at every level would cost a stat per folder of it.
    static constexpr int kMostDeadEnds = 64;

    // Spells parts_[k..] after `out` (which names something that exists when `known`).
    bool find(std::size_t k, std::string& out, bool known) {
        if (k == parts_.size()) return known || path_exists(out) || dead_end(k, out);
        const std::size_t mark = out.size();
        if (k > 0) out += '/';
        const PathPart& p = parts_[k];
        if (!p.either) {
            out += p.utf8;
            if (find(k + 1, out, false)) return true;
        } else {
            const bool utf8 = path_exists(out + p.utf8), bytes = path_exists(out + p.bytes);
            if (!utf8 && !bytes) {
                out.resize(mark);
                return dead_end(k, out);
            }
            const std::size_t at = out.size();
            if (utf8) {
                out += p.utf8;
                if (find(k + 1, out, true)) return true;
                out.resize(at);
            }
            if (bytes && (!utf8 || dead_ends_ < kMostDeadEnds)) {
                out += p.bytes;
                if (find(k + 1, out, true)) return true;
            }
        }
        out.resize(mark);
        return false;
    }

    // Nothing on disk for parts_[k..] after `out`: the first one is what the walk gives
    // when no spelling exists.
    bool dead_end(std::size_t k, const std::string& out) {
        if (dead_ends_++ == 0) {
            fallback_ = out;
            for (std::size_t i = k; i < parts_.size(); ++i) {
                if (i > 0) fallback_ += '/';
                fallback_ += parts_[i].utf8;
            }
        }
        return false;
    }

    const std::vector<PathPart>& parts_;
    int dead_ends_ = 0;
    std::string fallback_;
};

}  // namespace

std::string os_path_from_text(const Text& path) {
    if (is_ascii(path.view())) return path.bytes();
    thread_local Converter to_utf8("UTF-8", "GB18030");
    std::vector<PathPart> parts;
    std::string all_utf8;
    std::string_view rest = path.view();
    for (;;) {
        const std::size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        PathPart p{std::string(part), std::string(part)};
        if (!is_ascii(part)) {
            bool failed = false;
            std::string utf8 = to_utf8.convert(part, 1, true, &failed);
            if (!failed) p = {std::move(utf8), std::string(part), true};
        }
        all_utf8 += p.utf8;
        parts.push_back(std::move(p));
        if (slash == std::string_view::npos) break;
        all_utf8 += '/';
        rest.remove_prefix(slash + 1);
    }
    if (path_exists(all_utf8)) return all_utf8;
    return SpellingSearch(parts).run();
}

}  // namespace mf
