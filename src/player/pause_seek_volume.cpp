// The play/pause button, seeking with the progress slider, and the volume slider.
#include <cstdint>

#include "player/fixed_texts.h"
#include "player/player.h"
#include "resources/embedded_pictures.h"
#include "text/text_ops.h"

namespace mf {

// Minutes come from the first piece split at ":" and seconds from the second, a missing piece
// counting 0; "3:25" gives 3 × 60 + 25 = 205.
int LengthTextSeconds(const Text& length_text) {
    const std::vector<Text> pieces = split_by_delimiter(length_text, Text(":"));
    const int minutes = pieces.size() >= 1 ? to_integer(pieces[0]) : 0;
    const int seconds = pieces.size() >= 2 ? to_integer(pieces[1]) : 0;
    return truncate_to_int(minutes * 60.0 + seconds);
}

// Playing is read from the button's picture: the pause icon is shown only while playing.
bool Player::is_playing() const {
    return ui_->PlayPauseButton.picture() == resources::PauseButtonIcon();
}

// Plays from play_from_ms and rebases the clocks on the slider's ratio r of the song's length: for
// L = 200 and r = 0.25, elapsed becomes 50 s, tenths 500, and the start tick moves 50000 ms back,
// so the lyric clock reads 50 s.
void Player::PlayAndRebase(int play_from_ms) {
    MainWindowUi& u = ui();
    const int L = LengthTextSeconds(g.g_currentLengthText);
    const double r = static_cast<double>(u.ProgressSlider.position()) / u.ProgressSlider.maximum();
    g.g_elapsedSeconds = truncate_to_int(r * L);
    u.MediaPlayer.play(play_from_ms);
    const int tenths = truncate_to_int(r * L * 10);
    g.g_lyricClockSeconds = tenths;
    const int now = platform_.tick_count_ms();
    // Uptime arithmetic wraps modulo 2^32, like the uptime itself.
    g.g_startTick = static_cast<std::int32_t>(static_cast<std::uint32_t>(now) -
                                              static_cast<std::uint32_t>(static_cast<std::int64_t>(tenths) * 100));
    u.ElapsedTimer.set_tick_interval(1000);
    u.LyricTimer.set_tick_interval(100);
}

void Player::OnPlayPauseButtonClick(int /*x*/, int /*y*/) {
    MainWindowUi& u = ui();
    if (!g.g_currentSongPath.empty()) {
        // Pausing stops both timers, then records the position so the next click resumes from it.
        if (is_playing()) {
            u.PlayPauseButton.set_picture(resources::PlayButtonIcon());
            u.ElapsedTimer.set_tick_interval(0);
            u.LyricTimer.set_tick_interval(0);
            u.MediaPlayer.toggle_pause();
            g.g_playPositionMs = u.MediaPlayer.position_ms();
        } else if (g.g_currentRow != 0 && g.g_currentRow <= u.PlaylistView.row_count()) {
            u.PlayPauseButton.set_picture(resources::PauseButtonIcon());
            if (g.g_playPositionMs > 0) {
                PlayAndRebase(g.g_playPositionMs);
            } else {
                g.g_elapsedSeconds = 0;
                g.g_lyricIndex = 0;
                ParseLyricFile();
                g.g_lyricClockSeconds = 0;
                u.NowPlayingLabel.set_caption(fixed_texts().now_playing + g.g_currentSongPath);
                g.g_currentLengthText = u.PlaylistView.cell_text(g.g_currentRow, 6);
                g.g_startTick = platform_.tick_count_ms();
                u.MediaPlayer.stop();
                u.MediaPlayer.close();
                if (open_and_play(0)) {
                    u.ElapsedTimer.set_tick_interval(1000);
                    u.LyricTimer.set_tick_interval(100);
                }
            }
        }
    }
    // Runs on every click, even with no song chosen.
    set_volume_from_slider();
}

// With no device open (nothing started, or a file that failed to open) there is
// nothing to seek: the press does nothing and the release only sets the volume.
void Player::OnProgressSliderPressed(int /*x*/, int /*y*/) {
    // Pauses while the thumb is dragged and stops the poll timer until release.
    if (g.g_playPositionMs == 0 || !ui().MediaPlayer.is_open()) return;
    ui().PollTimer.set_tick_interval(0);
    ui().MediaPlayer.toggle_pause();
}

void Player::OnProgressSliderReleased(int /*x*/, int /*y*/) {
    MainWindowUi& u = ui();
    if (g.g_playPositionMs != 0 && u.MediaPlayer.is_open()) {
        u.ElapsedTimer.set_tick_interval(0);
        u.LyricTimer.set_tick_interval(0);
        u.PollTimer.set_tick_interval(100);
        // The target is the slider's ratio of the length, rounded down: position 30 of 100 on a
        // 200000 ms song plays from 60000 ms.
        const double r = static_cast<double>(u.ProgressSlider.position()) / u.ProgressSlider.maximum();
        PlayAndRebase(round_down_to_int(r * u.MediaPlayer.length_ms()));
    }
    set_volume_from_slider();
}

void Player::OnProgressSliderChanged() {
    ui().ProgressSlider.set_band_start(ui().ProgressSlider.position());
}

void Player::OnVolumeSliderChanged() {
    ui().VolumeSlider.set_band_start(ui().VolumeSlider.position());
    set_volume_from_slider();
}

}  // namespace mf
