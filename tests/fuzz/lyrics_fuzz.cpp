// The lyric parser and the lyric timer: fuzzer bytes as the lyric file beside the
// current song, then the timer ticking while the uptime clock steps forward, jumps
// either way and wraps around 2^32. The shown line must stay within the table and
// the captions must be lines of the file or the timer's own texts.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz_player.h"
#include "player/fixed_texts.h"
#include "text/encoding.h"

namespace {

using mf::Text;

bool is_lyric(const std::vector<mf::LyricLine>& lines, const Text& caption) {
    for (const auto& line : lines)
        if (line.lyricText == caption) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& fuzz = mf::fuzz::FuzzPlayer::get();
    mf::Player& player = fuzz.player;
    mf::PlayerGlobals& g = player.g;
    const mf::FixedTexts& t = mf::fixed_texts();
    FuzzedDataProvider input(data, size);

    // The clock script comes from the end of the input, the file from the rest.
    const auto start_tick = input.ConsumeIntegral<std::int32_t>();
    std::vector<std::int32_t> steps(input.ConsumeIntegralInRange<std::size_t>(0, 48));
    for (auto& step : steps) {
        // Mostly the timer's own pace or a little more; now and then any jump.
        step = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::int32_t>(0, 1500)
                                   : input.ConsumeIntegral<std::int32_t>();
    }
    const std::vector<std::uint8_t> file = input.ConsumeRemainingBytes<std::uint8_t>();
    const std::string lrc = fuzz.folder + "/song.lrc";
    FILE* f = std::fopen(lrc.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);

    // A song starts: its lyric table is read and the clock starts from now.
    g.g_currentSongPath = mf::text_from_utf8(fuzz.folder + "/song.mp3");
    g.g_lyricIndex = 0;
    g.g_lyricClockSeconds = 0;
    fuzz.platform.tick = start_tick;
    player.ParseLyricFile();
    g.g_startTick = start_tick;
    mf::MainWindowUi& ui = player.ui();
    ui.LyricCurrentLabel.set_caption(t.lyrics_not_found);
    ui.LyricNextLabel.set_caption({});
    ui.LyricTimer.set_tick_interval(100);

    for (std::int32_t step : steps) {
        fuzz.platform.tick = static_cast<std::int32_t>(static_cast<std::uint32_t>(fuzz.platform.tick) +
                                                       static_cast<std::uint32_t>(step));
        player.OnLyricTimer();
        const int n = static_cast<int>(g.g_lyrics.size());
        if (g.g_lyricIndex < 0 || g.g_lyricIndex > n) std::abort();
        const Text& current = ui.LyricCurrentLabel.caption();
        if (current != t.lyrics_not_found && current != t.lyrics_start && !is_lyric(g.g_lyrics, current)) std::abort();
        const Text& next = ui.LyricNextLabel.caption();
        if (!next.empty() && !is_lyric(g.g_lyrics, next)) std::abort();
    }
    for (const auto& line : g.g_lyrics) {
        if (line.lyricText.empty()) std::abort();
    }
    return 0;
}
