// Lyrics: the lyric file beside a song and the two lines shown in step with it.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "player/fixed_texts.h"
#include "player/player.h"
#include "text/text_ops.h"

namespace mf {

Text LyricPathFor(const Text& song_path) {
    return left_of_text(song_path, song_path.length() - 3) + Text("lrc");
}

void Player::ParseLyricFile() {
    g.g_lyrics.clear();
    if (!path_exists(LyricPathFor(g.g_currentSongPath))) return;
    const Text content = read_text_from_bytes(read_entire_file(LyricPathFor(g.g_currentSongPath)));
    for (const Text& line : split_by_delimiter(content, Text("\r\n"))) {
        const std::vector<Text> pieces = split_by_delimiter(line, Text("]"));
        Text lyric;
        if (pieces.size() >= 2) {
            lyric = pieces[1];
            for (std::size_t k = 2; k < pieces.size(); ++k) lyric += Text("]") + pieces[k];
        }
        if (trim_spaces(lyric).empty()) continue;
        const Text tag = trim_spaces(middle_of_text(pieces[0], 2, pieces[0].length()));
        const std::vector<Text> fields = split_by_delimiter(tag, Text(":"));
        const std::int64_t minutes = fields.size() >= 1 ? to_integer(fields[0]) : 0;
        const std::int64_t seconds = fields.size() >= 2 ? to_integer(fields[1]) : 0;
        // A hand-made tag with huge numbers saturates instead of overflowing.
        const std::int64_t time = std::clamp<std::int64_t>(minutes * 60 + seconds, std::numeric_limits<int>::min(),
                                                           std::numeric_limits<int>::max());
        g.g_lyrics.push_back({static_cast<int>(time), trim_spaces(lyric)});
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
