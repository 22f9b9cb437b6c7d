// The elapsed-time display: a count of whole seconds, advanced once a second.
#include "player/player.h"

namespace mf {

void Player::OnElapsedTimer() {
    ++g.g_elapsedSeconds;
    ui().TimeLabel.set_caption(FormatLength(g.g_elapsedSeconds) + Text("/") + g.g_currentLengthText);
}

}  // namespace mf
