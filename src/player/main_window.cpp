// The main window's set-up, once its form has created the controls.
#include "player/fixed_texts.h"
#include "player/player.h"
#include "resources/embedded_pictures.h"
#include "text/text_ops.h"

namespace mf {

void Player::OnMainWindowCreated() {
    MainWindowUi& u = ui();
    u.MediaPlayer.set_window(u.MainWindow.handle());
    // Saved before the configuration is loaded, so ApplyBackground can return to this picture when
    // no background is configured.
    g.g_defaultBackground = u.MainSkin.background_picture();

    u.VolumeSlider.set_maximum(100);
    u.VolumeSlider.set_minimum(0);
    u.MediaPlayer.set_volume(50, 50);
    u.VolumeSlider.set_position(50);
    // With the range 0 to 100 and position 50 set above, the band runs from 49 to 99.
    u.VolumeSlider.set_band_end(truncate_to_int(u.VolumeSlider.maximum() - 1.0));
    u.VolumeSlider.set_band_start(truncate_to_int(u.VolumeSlider.position() - 1.0));
    u.ProgressSlider.set_band_start(0);

    g.g_imageGroup->create();
    const Bytes* pictures[5] = {&resources::NoteIconRed(), &resources::NoteIconBlue(),
                                &resources::NoteIconGreen(), &resources::PlayCellIcon(),
                                &resources::RemoveCellIcon()};
    for (int i = 1; i <= 5; ++i) {
        // Picture i (1 to 5) is loaded under index i and its handle kept at g_iconHandles[i]; slot
        // 0 is not filled here.
        int k = g.g_imageGroup->load_from_bytes(*pictures[i - 1], i);
        g.g_iconHandles[static_cast<std::size_t>(i)] = g.g_imageGroup->handle(k);
    }

    const FixedTexts& t = fixed_texts();
    const ListColumn columns[8] = {
        {t.column_titles[0], 30, ColumnKind::Image, 25, 25},
        {t.column_titles[1], 200, ColumnKind::Text, 0, 0},
        {t.column_titles[2], 100, ColumnKind::Text, 0, 0},
        {t.column_titles[3], 100, ColumnKind::Text, 0, 0},
        {t.column_titles[4], 100, ColumnKind::Text, 0, 0},
        {t.column_titles[5], 50, ColumnKind::Text, 0, 0},
        {t.column_titles[6], 30, ColumnKind::Button, 25, 25},
        {t.column_titles[7], 30, ColumnKind::Button, 25, 25},
    };
    // Positions 1 to 8 take columns[0] to columns[7]: an image column, five text columns, then two
    // button columns.
    for (int position = 1; position <= 8; ++position)
        u.PlaylistView.insert_column(position, columns[position - 1]);

    u.WindowDropTarget.register_window();
    LoadConfiguration();

    loader_ = std::make_unique<WorkerThread>([this](const std::atomic<bool>& stop) { LoaderThreadEntry(stop); });
    // g_loaderThread is 1 only when the worker thread started; the 100 ms drop-hint timer then
    // drives OnDropHintTimer's blinking.
    g.g_loaderThread = loader_->started() ? 1 : 0;
    u.DropHintTimer.set_tick_interval(100);
}

}  // namespace mf
