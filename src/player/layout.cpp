// The main window's layout, worked out from its size whenever it changes.
#include "player/player.h"

namespace mf {

void Player::OnMainWindowResized() {
    MainWindowUi& u = ui();
    const int W = u.MainWindow.width();
    const int H = u.MainWindow.height();
    u.NowPlayingGroup.set_width(W - 32);
    u.NowPlayingLabel.set_width(W - u.NowPlayingLabel.left() - 130);
    u.TimeLabel.set_left(u.NowPlayingLabel.left() + u.NowPlayingLabel.width());
    u.LyricCurrentLabel.set_width(W - 50);
    u.LyricNextLabel.set_width(W - 50);
    u.PlaylistView.set_width(W - 32);
    u.SettingsButton.set_width(W - 32);
    u.VolumeCaption.set_left(W - 136);
    u.VolumeSlider.set_left(W - 106);
    u.PlaylistView.set_height(H - 182);
    u.SettingsButton.set_top(H - 30);
    u.ProgressSlider.set_width(W - 240);
    u.PlayPauseButton.set_left(u.ProgressSlider.left() + u.ProgressSlider.width() + 4);
    u.StopButton.set_left(u.PlayPauseButton.left() + u.PlayPauseButton.width() + 4);
}

}  // namespace mf
