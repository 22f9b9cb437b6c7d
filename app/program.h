// What main() hands over to: the media device of the program and the player itself.
#pragma once

#include <memory>

#include "runtime/platform.h"

namespace mf::app {

// A new media device; nullptr gives a device that opens nothing.
std::unique_ptr<MediaDevice> make_media_device();

// Runs the program on the platform until its last window is gone; the exit code.
int run_program(Platform& platform);

}  // namespace mf::app
