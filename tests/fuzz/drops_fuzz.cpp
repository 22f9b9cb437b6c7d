// The drop handler: fuzzer bytes as the dropped paths (one per CR LF, as the window
// hands them over, up to a zero byte). Every piece between two CR LFs becomes, in order, either a row
// whose file cell is the piece byte for byte (a song's extension) or a box that names
// it; nothing else is added and nothing is lost.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "fuzz_player.h"
#include "text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& fuzz = mf::fuzz::FuzzPlayer::get();
    mf::Player& player = fuzz.player;
    mf::ListControl& list = player.ui().PlaylistView;
    while (list.row_count() > 0) list.remove_row(1);
    fuzz.platform.clear_message_boxes();

    // A text ends at a zero byte, as a path does.
    std::string_view dropped(reinterpret_cast<const char*>(data), size);
    dropped = dropped.substr(0, dropped.find('\0'));
    // The pieces, found here without the player's text functions: a CR LF counts where
    // a character begins (a lead byte takes the byte after it).
    std::vector<std::string_view> pieces;
    std::size_t begin = 0, i = 0;
    while (i < dropped.size()) {
        if (dropped.substr(i, 2) == "\r\n") {
            pieces.push_back(dropped.substr(begin, i - begin));
            begin = i += 2;
        } else {
            i += mf::is_lead_byte(static_cast<unsigned char>(dropped[i])) ? 2 : 1;
        }
    }
    if (begin < dropped.size()) pieces.push_back(dropped.substr(begin));

    player.OnFilesDropped(mf::Text(dropped));

    const auto& boxes = fuzz.platform.message_boxes();
    std::size_t row = 0, box = 0;
    for (std::string_view piece : pieces) {
        if (row < static_cast<std::size_t>(list.row_count()) &&
            list.cell_text(static_cast<int>(row) + 1, 2).view() == piece) {
            ++row;
        } else if (box < boxes.size() && boxes[box].text.view().ends_with(piece)) {
            ++box;
        } else {
            std::abort();
        }
    }
    if (row != static_cast<std::size_t>(list.row_count()) || box != boxes.size()) std::abort();
    return 0;
}
