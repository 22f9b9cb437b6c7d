// Lyrics: the lyric file beside a song and the two lines shown in step with it.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

#include "player/fixed_texts.h"
#include "player/player.h"
#include "text/encoding.h"
#include "text/text_ops.h"

namespace mf {

namespace {

// A real lyric file is a few KB; what lies beyond this is not read.
constexpr std::size_t kLyricFileCap = 1 << 20;

// Start of the last character of a code page 936 text; npos for the empty text.
std::size_t last_char_start(std::string_view s) {
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < s.size(); i += is_lead_byte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1)
        last = i;
    return last;
}

// UTF-16 up to its first zero character.
std::string_view utf16_up_to_zero(std::string_view b) {
    for (std::size_t i = 0; i + 1 < b.size(); i += 2)
        if (b[i] == 0 && b[i + 1] == 0) return b.substr(0, i);
    return b;
}

// The lyric file's text in code page 936. A byte-order mark names UTF-8 or UTF-16;
// without one, well-formed UTF-8 is taken as UTF-8 (plain ASCII reads the same either
// way) and anything else as code page 936. The text ends at its first zero. When the
// file was cut at the cap, its last, cut line is left out.
Text LyricFileText(std::string_view b, bool cut) {
    auto starts_with = [&b](std::string_view mark) { return b.substr(0, mark.size()) == mark; };
    if (starts_with("\xFF\xFE") || starts_with("\xFE\xFF")) {
        const bool big_endian = b[0] == '\xFE';
        std::string_view units = utf16_up_to_zero(b.substr(2));
        if (cut) {
            std::size_t keep = 0;
            for (std::size_t i = 0; i + 1 < units.size(); i += 2)
                if (units[i + (big_endian ? 1 : 0)] == '\n' && units[i + (big_endian ? 0 : 1)] == 0) keep = i + 2;
            units = units.substr(0, keep);
        }
        return text_from_utf16(units, big_endian);
    }
    if (cut) b = b.substr(0, b.rfind('\n') + 1);  // npos + 1 is 0: no line ended
    if (starts_with("\xEF\xBB\xBF")) return text_from_utf8(b.substr(3));
    b = b.substr(0, b.find('\0'));
    return is_utf8(b) ? text_from_utf8(b) : Text(b);
}

}  // namespace

Text LyricPathFor(const Text& song_path) {
    return left_of_text(song_path, song_path.length() - 3) + Text("lrc");
}

void Player::ParseLyricFile() {
    g.g_lyrics.clear();
    if (!path_exists(LyricPathFor(g.g_currentSongPath))) return;
    const Bytes file = read_file_start(LyricPathFor(g.g_currentSongPath), kLyricFileCap + 1);
    const bool cut = file.view().size() > kLyricFileCap;
    const Text content = LyricFileText(file.view().substr(0, kLyricFileCap), cut);

    // Lines end at LF or CR LF. Each line is taken apart by searching, not by splitting
    // it into a piece per "]" or ":", so a hostile line costs no more than its length.
    const std::string_view s = content.view();
    std::size_t line_start = 0, last = std::string_view::npos;
    for (std::size_t i = 0; i <= s.size();) {
        if (i < s.size() && s[i] != '\n') {
            last = i;
            // A line end is never the second byte of a character, even after a stray
            // lead byte.
            const bool pair = is_lead_byte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() &&
                              s[i + 1] != '\r' && s[i + 1] != '\n';
            i += pair ? 2 : 1;
            continue;
        }
        std::size_t line_end = i;
        if (last != std::string_view::npos && last >= line_start && last + 1 == i && s[last] == '\r') line_end = last;
        const Text line(s.substr(line_start, line_end - line_start));
        line_start = ++i;
        last = std::string_view::npos;

        // The text after the first "]", the same as the pieces after it joined with
        // "]": a "]" that ends the line closes an empty last piece, which is no piece.
        const int bracket = search_text(line, Text("]"));
        if (bracket == -1) continue;
        std::string_view rest = line.view().substr(static_cast<std::size_t>(bracket));
        if (const std::size_t k = last_char_start(rest); k != std::string_view::npos && k + 1 == rest.size() && rest[k] == ']')
            rest.remove_suffix(1);
        const Text lyric = trim_spaces(Text(rest));
        if (lyric.empty()) continue;

        // Minutes before the first ":", seconds up to the next one.
        const Text tag = trim_spaces(middle_of_text(line, 2, bracket - 2));
        const int colon = search_text(tag, Text(":"));
        const Text minutes_field = colon == -1 ? tag : left_of_text(tag, colon - 1);
        Text seconds_field;
        if (colon != -1) {
            const int next = search_text(tag, Text(":"), colon + 1);
            seconds_field = middle_of_text(tag, colon + 1, next == -1 ? tag.length() : next - colon - 1);
        }
        const std::int64_t minutes = to_integer(minutes_field);
        const std::int64_t seconds = to_integer(seconds_field);
        // A hand-made tag with huge numbers saturates instead of overflowing.
        const std::int64_t time = std::clamp<std::int64_t>(minutes * 60 + seconds, std::numeric_limits<int>::min(),
                                                           std::numeric_limits<int>::max());
        g.g_lyrics.push_back({static_cast<int>(time), lyric});
    }
}

void Player::OnLyricTimer() {
    const FixedTexts& t = fixed_texts();
    Label& current = ui().LyricCurrentLabel;
    Label& next = ui().LyricNextLabel;
    const int n = static_cast<int>(g.g_lyrics.size());
    int idx = g.g_lyricIndex;
    auto line = [this](int k) -> const LyricLine& { return g.g_lyrics[static_cast<std::size_t>(k - 1)]; };

    // Uptime differences are taken modulo 2^32, so a wrap of the uptime counter between
    // the song's start and now does not disturb the clock.
    const auto elapsed_ms = static_cast<std::int32_t>(static_cast<std::uint32_t>(platform_.tick_count_ms()) -
                                                      static_cast<std::uint32_t>(g.g_startTick));
    const int clock = truncate_to_int(elapsed_ms / 1000.0);
    g.g_lyricClockSeconds = clock;

    if (idx + 1 > n) {
        if (n == 0) {
            current.set_caption(t.lyrics_not_found);
            next.set_caption({});
        }
        ui().LyricTimer.set_tick_interval(0);
        return;
    }
    if (current.caption() == t.lyrics_not_found) current.set_caption(t.lyrics_start);
    if (line(idx + 1).timeSeconds == clock) {
        current.set_caption(line(idx + 1).lyricText);
        next.set_caption(idx + 2 <= n ? line(idx + 2).lyricText : Text());
        ++idx;
    }
    if (idx + 1 <= n) {
        if (line(idx + 1).timeSeconds < clock) ++idx;
        if (idx + 1 <= n && clock < line(idx + 1).timeSeconds && idx >= 1) --idx;
    }
    g.g_lyricIndex = idx;
}

}  // namespace mf
