// The player on the Qt platform, with the GStreamer media device.
#include "app/application.h"
#include "app/program.h"
#include "backend/gst/gst_media_device.h"
#include "player/player.h"

namespace mf::app {

void prepare_media_process() {
    GstMediaDevice::prepare_process();
}

void prepare_media_in_background() {
    GstMediaDevice::load_plugins_in_background();
}

std::unique_ptr<MediaDevice> make_media_device() {
    return std::make_unique<GstMediaDevice>();
}

int run_program(Platform& platform) {
    Player player(platform);
    // A log-out closes the player as its close button does.
    CloseOnSignal on_signal([&] {
        if (Window* window = player.main_window()) platform.close_window(*window);
    });
    int code = player.ProgramEntry();
    // The exit routine runs once the message loop has ended (never after a fatal error).
    player.RunExitCleanup();
    return code;
}

}  // namespace mf::app
