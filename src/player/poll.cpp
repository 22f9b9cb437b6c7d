// The playback poll: the progress slider and the end of a song.
#include <cmath>
#include <utility>

#include "player/fixed_texts.h"
#include "player/player.h"
#include "text/text_ops.h"

namespace mf {

void Player::OnPlaybackPollTimer() {
    MainWindowUi& u = ui();
    // The song loop play went on with could not be opened: the next row in order.
    if (std::exchange(skip_unopenable_, false) && g.g_loopPlay == 1 && u.PlaylistView.row_count() > 0) {
        start_next_in_loop_play(g.g_currentRow + 1 > u.PlaylistView.row_count() ? 1 : g.g_currentRow + 1);
    }
    g.g_playPositionMs = u.MediaPlayer.position_ms();
    const int length = u.MediaPlayer.length_ms();
    const double played = static_cast<double>(g.g_playPositionMs) / length;
    u.ProgressSlider.set_position(std::isfinite(played) ? truncate_to_int(played * u.ProgressSlider.maximum()) : 0);
    u.ProgressSlider.set_band_start(u.ProgressSlider.position());
    if (g.g_playPositionMs == u.MediaPlayer.length_ms()) end_of_song();
}

void Player::end_of_song() {
    MainWindowUi& u = ui();
    show_stopped();

    const int count = u.PlaylistView.row_count();
    if (count == 0) {
        // Nothing to go on with: stay stopped at the start of the song that ended.
        u.MediaPlayer.stop();
        return;
    }
    int row = 0;
    if (g.g_randomPlay == 1) {
        seed_random();
        row = random_in_range(1, count);
        g.g_currentLengthText = u.PlaylistView.cell_text(row, 6);
    } else {
        row = g.g_currentRow + 1 > count ? 1 : g.g_currentRow + 1;
    }
    g.g_currentRow = row;

    if (g.g_loopPlay == 1) {
        start_next_in_loop_play(row);
    } else {
        g.g_currentSongPath = u.PlaylistView.cell_text(row, 2);
        u.NowPlayingLabel.set_caption(fixed_texts().now_playing + g.g_currentSongPath);
        u.MediaPlayer.stop();
    }
}

void Player::start_next_in_loop_play(int row) {
    ListControl& list = ui().PlaylistView;
    g.g_currentRow = row;
    g.g_currentLengthText = list.cell_text(row, 6);
    g.g_currentSongPath = list.cell_text(row, 2);
    if (StartCurrentSong()) return;
    // The next tick tries the following row, until every row has failed once.
    skip_unopenable_ = ++unopenable_in_a_row_ < list.row_count();
    if (!skip_unopenable_) unopenable_in_a_row_ = 0;
}

}  // namespace mf
