// mf_player: the music player.
#include "app/program.h"

int main(int argc, char** argv) {
    return mf::app::player_main(argc, argv);
}
