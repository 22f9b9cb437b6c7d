// Files dropped on the main window, and the hint that tells users they can.
#include "player/fixed_texts.h"
#include "player/player.h"
#include "text/text_ops.h"

namespace mf {

void Player::OnFilesDropped(const Text& dropped) {
    const FixedTexts& t = fixed_texts();
    const std::vector<Text> paths = split_by_delimiter(dropped, Text("\r\n"));
    if (ui().LoadingLabel.element_visible()) {
        platform_.message_box(t.wait_for_list, t.hint_title);
        return;
    }
    for (const Text& path : paths) {
        const Text extension = lowercase_ascii(right_of_text(path, 4));
        if (extension == Text(".mp3") || extension == Text(".wav") || extension == Text(".wma") ||
            extension == Text(".mid")) {
            seed_random();
            AddPlaylistRow(path);
            ui().PlaylistView.refresh();
        } else {
            platform_.message_box(t.unsupported_format + Text("\r\n") + path, t.hint_title);
        }
    }
}

// The hint blinks off and on five times at 100 ms steps, stays ten seconds longer and
// is then hidden for good. A timer on the window thread drives it, so the hint needs
// no thread of its own and stops with the window.
void Player::OnDropHintTimer() {
    constexpr int kBlinkTicks = 10;                  // five times hidden, then shown
    constexpr int kLastTick = kBlinkTicks + 100;     // ten seconds more
    const int step = ++hint_ticks_;
    if (step <= kBlinkTicks) {
        ui().DropHintLabel.set_element_visible(step % 2 == 0);
    } else if (step >= kLastTick) {
        ui().DropHintLabel.set_element_visible(false);
        ui().DropHintTimer.set_tick_interval(0);
    }
}

}  // namespace mf
