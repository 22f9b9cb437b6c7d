// The playlist's rows and the loader that fills them from the Music folder.
#include "media/media_length.h"
#include "player/fixed_texts.h"
#include "player/player.h"
#include "tags/tag_reader.h"
#include "text/text_ops.h"

namespace mf {

Text FormatLength(int s) {
    const int m = s / 60;
    const int r = s - 60 * m;
    Text minutes = format_as_text(m);
    if (minutes.length() == 1) minutes = Text("0") + minutes;
    const Text seconds = format_as_text(r);
    return minutes + (seconds.length() == 1 ? Text(":0") : Text(":")) + seconds;
}

// The tag and the length of one file: file work that may run on any thread. The
// length comes from the file's own headers, so measuring never touches the device
// that plays the current song.
Player::FileFacts Player::measure_file(const Text& path) {
    TagRecord tag = ReadTagsOfFile(path);
    return {tag.title(), tag.artist(), tag.album(), media_file_length_ms(path) / 1000};
}

int Player::append_row(const Text& path, const FileFacts& facts) {
    ListControl& list = ui().PlaylistView;
    const int R = list.add_row(true);
    const int k = random_in_range(1, 3);
    list.set_cell_image(R, 1, g.g_iconHandles[static_cast<std::size_t>(k)]);
    list.set_cell_text(R, 2, path);
    list.set_cell_text(R, 3, facts.title);
    list.set_cell_text(R, 4, facts.artist);
    list.set_cell_text(R, 5, facts.album);
    list.set_cell_text(R, 6, FormatLength(facts.seconds));
    list.set_cell_image(R, 7, g.g_iconHandles[4]);
    list.set_cell_image(R, 8, g.g_iconHandles[5]);
    return R;
}

int Player::AddPlaylistRow(const Text& path) { return append_row(path, measure_file(path)); }

void Player::LoaderThreadEntry(const std::atomic<bool>& stop) { LoadMusicFolder(stop); }

// Runs on the loader thread. Files are searched, read and measured here; every change
// to a control or a global is handed to the window thread, in order, one whole row at
// a time. A stop request ends the loader between two files.
void Player::LoadMusicFolder(const std::atomic<bool>& stop) {
    auto on_window_thread = [this](std::function<void()> change) {
        platform_.post([this, change = std::move(change)] {
            if (!closing_) change();
        });
    };
    on_window_thread([this] { ui().LoadingLabel.set_element_visible(true); });
    seed_random();

    int n = 0;
    const Text folder = music_folder();
    FileSearch search;
    for (const char* pattern : {"*.MP3", "*.WAV", "*.MID", "*.WMA"}) {
        for (Text name = search.next_matching_file(folder + Text(pattern)); !name.empty();
             name = search.next_matching_file({})) {
            if (stop) return;
            ++n;
            Text path = folder + name;
            FileFacts facts = measure_file(path);
            on_window_thread([this, n, path = std::move(path), facts = std::move(facts)] {
                const int R = append_row(path, facts);
                ui().LoadingLabel.set_caption(fixed_texts().loading_prefix + format_as_text(n));
                if (n == 1) {
                    ui().NowPlayingLabel.set_caption(fixed_texts().now_playing + path);
                    g.g_currentSongPath = path;
                    g.g_currentRow = R;
                }
            });
        }
    }
    on_window_thread([this] {
        ui().PlaylistView.refresh();
        ui().LoadingLabel.set_element_visible(false);
        g.g_loaderThread = 0;
    });
}

}  // namespace mf
