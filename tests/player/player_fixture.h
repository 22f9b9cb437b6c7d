// A player started on the simulated runtime in a temporary home.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "player/player.h"
#include "support/printers.h"
#include "support/sim_media_device.h"
#include "support/sim_platform.h"
#include "support/temp_home.h"
#include "text/encoding.h"

namespace mf::test {

// Closes the windows still open, so the platform lets go of their timers before the
// player that owns them is destroyed.
inline void close_all_windows(SimPlatform& platform) {
    while (!platform.open_windows().empty()) platform.close_window(*platform.open_windows().back());
}

// A player on a simulated runtime of its own, for a test that needs more than one.
struct SimPlayer {
    explicit SimPlayer(std::int32_t start_tick = 1'000'000) : platform(start_tick) {}
    ~SimPlayer() { close_all_windows(platform); }
    void start() {
        player.StartUp();
        platform.settle();
    }
    SimMediaDevice& device() { return static_cast<SimMediaDevice&>(player.ui().MediaPlayer.device()); }
    SimPlatform platform;
    Player player{platform};
};

class PlayerTest : public ::testing::Test {
protected:
    void start() {
        player.StartUp();
        platform.settle();
    }
    void TearDown() override { close_all_windows(platform); }
    MainWindowUi& ui() { return player.ui(); }
    SimMediaDevice& device() { return static_cast<SimMediaDevice&>(ui().MediaPlayer.device()); }
    std::string config_file() const { return home.config() + "/mf_player/config.ini"; }
    // Writes config.ini from UTF-8 lines, stored in code page 936 as the player keeps it.
    void write_config(const std::string& utf8) {
        write_file(config_file(), text_from_utf8(utf8).bytes());
    }
    static Text cp936(const char* utf8) { return text_from_utf8(utf8); }

    TempHome home;
    SimPlatform platform;
    Player player{platform};
};

}  // namespace mf::test
