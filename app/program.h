// The program: Qt set up for the player, the media device for sound, and the
// player's code run on the Qt platform.
#pragma once

#include <QApplication>
#include <functional>
#include <memory>

#include "runtime/platform.h"

namespace mf::app {

// The whole program, as main() runs it. `before_start` runs once the application and
// the platform exist, before any window (benchmarks watch the start-up with it).
int player_main(int argc, char** argv, const std::function<void(QApplication&, Platform&)>& before_start = {});

// Sets what the media device needs of the process's environment; before any thread.
void prepare_media_process();

// Loads what playing needs on a thread of its own; called once the window is on screen.
void prepare_media_in_background();

// A new media device; nullptr gives a device that opens nothing.
std::unique_ptr<MediaDevice> make_media_device();

// Runs the player on the platform until its last window is gone; the exit code.
int run_program(Platform& platform);

}  // namespace mf::app
