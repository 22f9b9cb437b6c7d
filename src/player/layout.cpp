// The main window's layout, worked out from its size whenever it changes.
#include <algorithm>

#include "player/player.h"

namespace mf {
namespace {

// The playlist shows its header and three whole rows of 30 pixels at this height,
// with room left for a horizontal scroll bar.
constexpr int kListMinimumHeight = 26 + 3 * 30 + 16;
// The seek slider keeps room for its thumb to travel.
constexpr int kProgressMinimumWidth = 60;

}  // namespace

void Player::OnMainWindowResized() {
    MainWindowUi& u = ui();
    // The formulas below hold for any size; the window keeps a size at which they
    // give no control over another.
    u.MainWindow.set_minimum_size(MainWindowMinimumWidth(), MainWindowMinimumHeight());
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

int Player::MainWindowMinimumWidth() {
    // The seek slider (W - 240 wide) is what shrinks first along the row of the
    // picture buttons and the volume; the rest of that row keeps its order above that.
    return 240 + kProgressMinimumWidth;
}

int Player::MainWindowMinimumHeight() {
    MainWindowUi& u = ui();
    // The list (H - 182 high) shows three rows; the labels that lie over the list
    // (loading, drop hint) stay clear of the settings button (top H - 30).
    int overlays_bottom = 0;
    for (const Label* over : {&u.LoadingLabel, &u.DropHintLabel})
        overlays_bottom = std::max(overlays_bottom, over->top() + over->height());
    return std::max(182 + kListMinimumHeight, overlays_bottom + 30);
}

}  // namespace mf
