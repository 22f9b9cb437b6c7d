// A player started once on the simulated runtime, in a temporary home (an empty music
// folder, no configuration), for the fuzz targets that drive the player's handlers.
// Its uptime clock reads what the target sets.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "player/player.h"
#include "support/sim_platform.h"

namespace mf::fuzz {

class FuzzPlatform : public test::SimPlatform {
public:
    int tick_count_ms() override { return tick; }
    std::int32_t tick = 0;
};

struct FuzzPlayer {
    FuzzPlayer() {
        char dir_template[] = "/tmp/mf-fuzz-player-XXXXXX";
        folder = ::mkdtemp(dir_template);
        ::setenv("HOME", folder.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_MUSIC_DIR");
        player.StartUp();
        platform.settle();
    }
    // The one player of the process; its folder is removed at exit.
    static FuzzPlayer& get() {
        static FuzzPlayer* instance = [] {
            auto* p = new FuzzPlayer;
            static const std::string folder = p->folder;
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(folder, ignored);
            });
            return p;
        }();
        return *instance;
    }

    std::string folder;
    FuzzPlatform platform;
    Player player{platform};
};

}  // namespace mf::fuzz
