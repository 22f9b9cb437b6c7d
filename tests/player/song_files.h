// Small real song files for the player's tests, and a fixture whose Music folder
// holds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player_fixture.h"
#include "text/text_ops.h"

namespace mf::test {

// A PCM WAV file of silence that lasts exactly `seconds`: 8-bit mono at 10 samples a
// second, so even long songs stay small.
inline std::string wav_file(int seconds) {
    constexpr std::uint32_t rate = 10;
    const std::uint32_t data = static_cast<std::uint32_t>(seconds) * rate;
    std::string out;
    auto u32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&out](std::uint16_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8);
    };
    out += "RIFF";
    u32(36 + data);
    out += "WAVEfmt ";
    u32(16);
    u16(1);     // PCM
    u16(1);     // mono
    u32(rate);  // samples per second
    u32(rate);  // bytes per second
    u16(1);     // block align
    u16(8);     // bits per sample
    out += "data";
    u32(data);
    out.append(data, '\x80');
    return out;
}

// A 128-byte ID3v1 block with these fields (UTF-8 in, code page 936 stored).
inline std::string id3v1_block(const char* title, const char* artist, const char* album) {
    auto field = [](const char* utf8, std::size_t size) {
        std::string s = text_from_utf8(utf8).bytes();
        s.resize(size, '\0');
        return s;
    };
    return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + std::string(4, '0') +
           std::string(30, '\0') + std::string(1, '\xFF');
}

// A player whose Music folder is filled before start-up.
class SongsTest : public PlayerTest {
protected:
    // A WAV file of `seconds` in the Music folder, known to the media device with the
    // same length.
    Text add_song(const std::string& name, int seconds) {
        write_file(home.music() + "/" + name, wav_file(seconds));
        Text path = music(name);
        platform.media_library().add(path, seconds * 1000);
        return path;
    }
    Text music(const std::string& name) const { return TempHome::text(home.music() + "/" + name); }
    Text cell(int row, int column) { return ui().PlaylistView.cell_text(row, column); }
    // A click on a playlist cell: press and release over it.
    void click_cell(int row, int column) {
        ui().PlaylistView.user_press(row, column);
        ui().PlaylistView.user_release(row, column);
    }
    void double_click(int row, int column) {
        click_cell(row, column);
        ui().PlaylistView.user_double_press(row, column);
        ui().PlaylistView.user_release(row, column);
    }
    void click_play_pause() { ui().PlayPauseButton.user_left_button_up(0, 0); }
    void click_stop() { ui().StopButton.user_left_button_up(0, 0); }
    int period(const Timer& timer) const { return platform.running_period(timer); }
    // The commands that took effect on the device, by kind.
    std::vector<std::string> effective_commands() {
        std::vector<std::string> ops;
        for (const auto& c : device().commands()) {
            if (c.ok) ops.push_back(c.op);
        }
        return ops;
    }
};

}  // namespace mf::test
