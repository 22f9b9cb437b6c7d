// Starting a song, the playlist's row commands and the stop button.
#include "player/fixed_texts.h"
#include "player/player.h"
#include "resources/embedded_pictures.h"

namespace mf {

bool Player::StartCurrentSong() {
    MainWindowUi& u = ui();
    u.PlayPauseButton.set_picture(resources::PauseButtonIcon());
    g.g_elapsedSeconds = 0;
    g.g_lyricIndex = 0;
    g.g_lyricClockSeconds = 0;
    ParseLyricFile();
    u.ElapsedTimer.set_tick_interval(1000);
    u.LyricTimer.set_tick_interval(100);
    u.NowPlayingLabel.set_caption(fixed_texts().now_playing + g.g_currentSongPath);
    g.g_startTick = platform_.tick_count_ms();
    u.MediaPlayer.stop();
    u.MediaPlayer.close();
    const bool opened = open_and_play(-1);
    set_volume_from_slider();
    return opened;
}

// Opens the current song and plays it. A file that cannot be opened shows what the
// stop button shows, not a song that plays in silence and never ends; the song stays
// current and named, so a click on play tries it again.
bool Player::open_and_play(int from_ms) {
    skip_unopenable_ = false;
    if (!ui().MediaPlayer.open(g.g_currentSongPath)) {
        show_stopped();
        return false;
    }
    unopenable_in_a_row_ = 0;
    ui().MediaPlayer.play(from_ms);
    return true;
}

void Player::select_row_texts(int row) {
    g.g_currentRow = row;
    g.g_currentSongPath = ui().PlaylistView.cell_text(row, 2);
    g.g_currentLengthText = ui().PlaylistView.cell_text(row, 6);
}

void Player::set_volume_from_slider() {
    ui().MediaPlayer.set_volume(ui().VolumeSlider.position(), ui().VolumeSlider.position());
}

void Player::OnPlaylistRowActivated(int row, int /*column*/) {
    select_row_texts(row);
    StartCurrentSong();
}

void Player::OnPlaylistCellClicked(int row, int column) {
    MainWindowUi& u = ui();
    if (column == 7) {
        select_row_texts(row);
        u.MediaPlayer.stop();
        u.MediaPlayer.close();
        // With the device already closed, the song's own stop and close do nothing.
        StartCurrentSong();
    }
    if (column == 8) u.PlaylistView.remove_row(u.PlaylistView.selected_row());
    set_volume_from_slider();
}

// The stopped display, shared by the stop button and the end of a song: the play
// picture, the slider and its band at 0, both clocks stopped and reset.
void Player::show_stopped() {
    MainWindowUi& u = ui();
    u.PlayPauseButton.set_picture(resources::PlayButtonIcon());
    g.g_playPositionMs = 0;
    u.ProgressSlider.set_position(0);
    u.ProgressSlider.set_band_start(0);
    u.ElapsedTimer.set_tick_interval(0);
    u.LyricTimer.set_tick_interval(0);
    g.g_lyricIndex = 0;
    g.g_lyricClockSeconds = 0;
    u.TimeLabel.set_caption(fixed_texts().time_zero);
}

void Player::OnStopButtonClick(int /*x*/, int /*y*/) {
    skip_unopenable_ = false;
    show_stopped();
    ui().MediaPlayer.stop();
}

}  // namespace mf
