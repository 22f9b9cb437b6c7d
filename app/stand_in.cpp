// Stand-in for the player, built while its code or the GStreamer device is not in the
// tree (see CMakeLists.txt): the main window's controls as the form places them, shown
// on the platform, with the layout followed on resize, and no sound.
#include <memory>

#include "app/program.h"
#include "resources/embedded_pictures.h"
#include "runtime/list_control.h"
#include "runtime/window.h"
#include "text/encoding.h"

namespace mf::app {
namespace {

// Builds a control of type T named `name` (passed as both of its name arguments), gives it to the
// window and returns it as T. A parent is looked up by name, so it must already have been added,
// as NowPlayingGroup is before its children.
template <class T>
T& add(Window& w, ControlType type, const char* name, int l, int t, int wd, int h, const char* parent = nullptr) {
    auto& c = static_cast<T&>(w.add(std::make_unique<T>(type, name, name)));
    if (parent) c.set_parent(&w.control(parent));
    c.set_geometry(l, t, wd, h);
    return c;
}

Text u8(const char* s) {
    return text_from_utf8(s);
}

// Places each control at the form's coordinates; lay_out later moves them to suit the window's
// size.
std::unique_ptr<Window> main_window() {
    auto w = std::make_unique<Window>("MainWindow", "启动窗口");
    w->set_geometry(50, 50, 360, 422);
    w->set_title(u8("沐风音乐播放器"));
    auto& skin = add<WindowSkin>(*w, ControlType::WindowSkin, "MainSkin", 0, 0, 10, 10);
    skin.set_caption(u8("沐风音乐播放器"));
    skin.set_background_picture(Bytes{1, 0, 0, 0});
    add<Label>(*w, ControlType::Label, "DropHintLabel", 16, 266, 328, 22).set_caption(u8("将歌曲拖入窗口即可添加"));
    auto& loading = add<Label>(*w, ControlType::Label, "LoadingLabel", 96, 232, 160, 24);
    loading.set_caption(u8("正在载入音乐：0"));
    loading.set_element_visible(false);
    add<Button>(*w, ControlType::Button, "SettingsButton", 16, 390, 328, 24).set_caption(u8("设置"));
    auto& list = add<ListControl>(*w, ControlType::List, "PlaylistView", 16, 144, 328, 240);
    const char* titles[] = {"音乐", "文件", "歌曲名", "艺术家", "专辑", "长度", "播放", "移除"};
    const int widths[] = {30, 200, 100, 100, 100, 50, 30, 30};
    // Column 0 shows an image, columns 6 and 7 are buttons and the rest are text. Only the image
    // and button columns get the two 25 values; text columns get 0.
    for (int c = 0; c < 8; ++c) {
        ColumnKind kind = c == 0 ? ColumnKind::Image : c >= 6 ? ColumnKind::Button : ColumnKind::Text;
        list.insert_column(c + 1, ListColumn{u8(titles[c]), widths[c], kind, kind == ColumnKind::Text ? 0 : 25,
                                             kind == ColumnKind::Text ? 0 : 25});
    }
    add<GroupBox>(*w, ControlType::GroupBox, "NowPlayingGroup", 16, 16, 328, 120);
    add<Label>(*w, ControlType::Label, "LyricNextLabel", 10, 66, 310, 16, "NowPlayingGroup");
    auto& lyric = add<Label>(*w, ControlType::Label, "LyricCurrentLabel", 10, 48, 310, 16, "NowPlayingGroup");
    lyric.set_caption(u8("------未找到歌词------"));
    lyric.set_text_color(0xC06000);
    add<Label>(*w, ControlType::Label, "NowPlayingLabel", 10, 24, 230, 16, "NowPlayingGroup")
        .set_caption(u8("当前播放："));
    add<Label>(*w, ControlType::Label, "TimeLabel", 240, 24, 80, 16, "NowPlayingGroup").set_caption(u8("00:00/00:00"));
    add<Label>(*w, ControlType::Label, "ProgressCaption", 8, 88, 32, 24, "NowPlayingGroup").set_caption(u8("进度"));
    add<Label>(*w, ControlType::Label, "VolumeCaption", 224, 88, 32, 24, "NowPlayingGroup").set_caption(u8("音量"));
    auto& volume = add<Slider>(*w, ControlType::Slider, "VolumeSlider", 256, 88, 64, 24, "NowPlayingGroup");
    volume.set_position(50);
    volume.set_band_start(49);
    volume.set_band_end(99);
    add<Slider>(*w, ControlType::Slider, "ProgressSlider", 40, 88, 120, 24, "NowPlayingGroup");
    add<PictureButton>(*w, ControlType::PictureButton, "PlayPauseButton", 164, 88, 24, 24, "NowPlayingGroup")
        .set_picture(resources::PlayButtonIcon());
    add<PictureButton>(*w, ControlType::PictureButton, "StopButton", 192, 88, 24, 24, "NowPlayingGroup")
        .set_picture(resources::StopButtonIcon());
    // Every control except the skin and the drop hint gets alpha 200, so this must run after all
    // controls are added.
    for (const auto& c : w->controls())
        if (c->type() != ControlType::WindowSkin && c->name() != "DropHintLabel") c->set_alpha(200);
    return w;
}

// Keeps the form's margins as the window changes size. At the form's 360 by 422 each value comes
// back to the placed one, for example PlaylistView's height 422 - 182 = 240 and ProgressSlider's
// width 360 - 240 = 120.
void lay_out(Window& w) {
    int W = w.width(), H = w.height();
    w.control("NowPlayingGroup").set_width(W - 32);
    Control& now = w.control("NowPlayingLabel");
    now.set_width(W - now.left() - 130);
    // Reads the NowPlayingLabel width that was just set, so this line must follow the one above.
    w.control("TimeLabel").set_left(now.left() + now.width());
    w.control("LyricCurrentLabel").set_width(W - 50);
    w.control("LyricNextLabel").set_width(W - 50);
    w.control("PlaylistView").set_width(W - 32);
    w.control("SettingsButton").set_width(W - 32);
    w.control("VolumeCaption").set_left(W - 136);
    w.control("VolumeSlider").set_left(W - 106);
    w.control("PlaylistView").set_height(H - 182);
    w.control("SettingsButton").set_top(H - 30);
    Control& progress = w.control("ProgressSlider");
    progress.set_width(W - 240);
    Control& play = w.control("PlayPauseButton");
    // Chained left to right: at the form's width PlayPauseButton sits at 40 + 120 + 4 = 164 and
    // StopButton at 164 + 24 + 4 = 192, so ProgressSlider's width must be set first.
    play.set_left(progress.left() + progress.width() + 4);
    w.control("StopButton").set_left(play.left() + play.width() + 4);
}

}  // namespace

std::unique_ptr<MediaDevice> make_media_device() {
    return nullptr;
}

int run_program(Platform& platform) {
    auto window = main_window();
    Window& w = *window;
    // The lambda holds a reference to the window, which stays valid because `window` lives until
    // the message loop below returns.
    window->resized = [&w] { lay_out(w); };
    load_window(platform, *window);
    return platform.run_message_loop();
}

}  // namespace mf::app
