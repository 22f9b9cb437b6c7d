// Costs of the skin's painting and of decoding pictures from bytes.
#include <QBuffer>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cstdlib>

#include <benchmark/benchmark.h>

#include "backend/qt/control_widgets.h"
#include "backend/qt/picture.h"
#include "backend/qt/qt_platform.h"
#include "backend/qt/window_widget.h"
#include "backend/qt/skin_painter.h"
#include "resources/embedded_pictures.h"
#include "runtime/window.h"
#include "text/encoding.h"

namespace {

namespace skin = mf::qt::skin;

// A photo-like 1920x1080 picture: gradients and noise, so it compresses like a photo.
QImage photo() {
    // The picture is built before each benchmark's timed loop, never inside it.
    QImage image(1920, 1080, QImage::Format_RGB32);
    std::uint32_t state = 7;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // A linear congruential step seeded with 7, so every run makes the same picture; state
            // >> 28 keeps the top four bits, so n runs from 0 to 15 and adds a little noise to the
            // red and green ramps.
            state = state * 1664525u + 1013904223u;
            const int n = static_cast<int>(state >> 28);
            line[x] = qRgb((x / 8 + n) & 255, (y / 5 + n) & 255, ((x + y) / 12) & 255);
        }
    }
    return image;
}

// Saves the picture in the named format at quality 90 into an in-memory buffer, then copies the
// bytes out, so the decode cases start from encoded data as a file would hold it.
mf::Bytes encoded(const QImage& image, const char* format) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return mf::Bytes(reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size()));
}

// Encoding happens once before the loop; only decode_picture is timed, and DoNotOptimize keeps
// each result so the call is not removed.
void BM_DecodeJpeg1080p(benchmark::State& state) {
    const mf::Bytes bytes = encoded(photo(), "jpg");
    for (auto _ : state) benchmark::DoNotOptimize(mf::qt::decode_picture(bytes));
}
BENCHMARK(BM_DecodeJpeg1080p)->Unit(benchmark::kMillisecond);

// The same photo as the JPEG case, so the two times compare formats on equal content.
void BM_DecodePng1080p(benchmark::State& state) {
    const mf::Bytes bytes = encoded(photo(), "png");
    for (auto _ : state) benchmark::DoNotOptimize(mf::qt::decode_picture(bytes));
}
BENCHMARK(BM_DecodePng1080p)->Unit(benchmark::kMillisecond);

void BM_DecodeEmbeddedPictures(benchmark::State& state) {
    using namespace mf::resources;
    // All eight embedded icons are decoded in each iteration, so the reported time is for the
    // whole set, not per icon.
    for (auto _ : state)
        for (const mf::Bytes* b : {&NoteIconRed(), &NoteIconBlue(), &NoteIconGreen(), &PlayCellIcon(),
                                   &RemoveCellIcon(), &PlayButtonIcon(), &PauseButtonIcon(), &StopButtonIcon()})
            benchmark::DoNotOptimize(mf::qt::decode_picture(*b));
}
BENCHMARK(BM_DecodeEmbeddedPictures)->Unit(benchmark::kMicrosecond);

// A refused 30000x30000 JPEG header: refused before any allocation.
void BM_RefuseHugeJpeg(benchmark::State& state) {
    // A 16x16 picture gives a small valid JPEG whose frame header is then rewritten.
    mf::Bytes bytes = encoded(QImage(16, 16, QImage::Format_RGB32), "jpg");
    auto& v = bytes.vector();
    // Starts after the two-byte start-of-image marker and looks for the baseline start-of-frame
    // marker 0xFF 0xC0; the bound keeps bytes i+5 to i+8 inside the buffer.
    for (std::size_t i = 2; i + 8 < v.size(); ++i)
        if (v[i] == 0xFF && v[i + 1] == 0xC0) {
            // In a JPEG start-of-frame segment, after the two length bytes and the precision byte
            // come the height and then the width, each two bytes big-endian; both become 0x7530,
            // which is 30000.
            v[i + 5] = 0x75, v[i + 6] = 0x30, v[i + 7] = 0x75, v[i + 8] = 0x30;
            break;
        }
    for (auto _ : state) benchmark::DoNotOptimize(mf::qt::decode_picture(bytes));
}
BENCHMARK(BM_RefuseHugeJpeg)->Unit(benchmark::kMicrosecond);

// Paints into an offscreen image, with no window involved; the background fills the 422 rows below
// a 30-pixel top band, and the frame is drawn over the whole 360x452 canvas.
void BM_PaintDefaultBackground(benchmark::State& state) {
    QImage canvas(360, 452, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&canvas);
        skin::paint_default_background(p, QRect(0, 30, 360, 422));
        skin::paint_window_frame(p, canvas.rect(), QStringLiteral("沐风音乐播放器"), skin::ButtonState::Normal,
                                 skin::ButtonState::Normal);
    }
}
BENCHMARK(BM_PaintDefaultBackground)->Unit(benchmark::kMillisecond);

// A 1920x1080 user picture scaled to the client area at every paint.
void BM_PaintUserBackground(benchmark::State& state) {
    // The picture is made once; each iteration scales it to the 360x422 client area again.
    const QImage picture = photo();
    QImage canvas(360, 452, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&canvas);
        skin::paint_window_background(p, QRect(0, 30, 360, 422), picture, 1);
    }
}
BENCHMARK(BM_PaintUserBackground)->Unit(benchmark::kMillisecond);

// The controls of the main window at alpha 200: group box, six labels, two sliders,
// two picture buttons, the settings button, the list frame, header and 8 rows.
void BM_PaintMainWindowControls(benchmark::State& state) {
    // Decoded once before the loop, so only painting is timed.
    const QImage play = mf::qt::decode_picture(mf::resources::PlayButtonIcon());
    const QImage note = mf::qt::decode_picture(mf::resources::NoteIconBlue());
    const QImage cell = mf::qt::decode_picture(mf::resources::PlayCellIcon());
    QImage canvas(360, 422, QImage::Format_ARGB32_Premultiplied);
    // These sum to 640, wider than the 326-pixel clip set below, so the right-hand columns are
    // drawn partly or wholly outside it and cut off.
    const int widths[] = {30, 200, 100, 100, 100, 50, 30, 30};
    for (auto _ : state) {
        QPainter p(&canvas);
        const int a = 200;
        skin::paint_group_box(p, QRect(16, 16, 328, 120), QString(), a);
        for (int i = 0; i < 6; ++i)
            skin::paint_label(p, QRect(26, 40 + i * 14, 220, 16), QStringLiteral("当前播放：远方的呼唤"), Qt::black, a);
        skin::paint_slider(p, QRect(56, 104, 120, 24), {0, 100, 30, 0, 100}, skin::ButtonState::Normal, a);
        skin::paint_slider(p, QRect(270, 104, 64, 24), {0, 100, 50, 49, 99}, skin::ButtonState::Normal, a);
        skin::paint_picture_button(p, QRect(180, 104, 24, 24), play, skin::ButtonState::Normal, a);
        skin::paint_picture_button(p, QRect(208, 104, 24, 24), play, skin::ButtonState::Normal, a);
        skin::paint_list_frame(p, QRect(16, 144, 328, 240), a);
        // One pixel inside the list frame on each side, so header and rows cannot paint over its
        // border.
        p.setClipRect(QRect(17, 145, 326, 238));
        int x = 17;
        for (int w : widths) {
            skin::paint_header_cell(p, QRect(x, 145, w, skin::kListHeaderHeight), QStringLiteral("文件"),
                                    skin::ButtonState::Normal);
            x += w;
        }
        for (int row = 1; row <= 8; ++row) {
            // Rows sit 28 pixels apart below the header; row 1 starts at 145 plus
            // kListHeaderHeight.
            const int y = 145 + skin::kListHeaderHeight + (row - 1) * 28;
            // Only row 3 passes true as the fourth argument, so one of the eight rows takes that
            // other painting path.
            skin::paint_row_background(p, QRect(17, y, 640, 28), row, row == 3, false);
            skin::paint_image_cell(p, QRect(17, y, 30, 28), note, 25, 25);
            x = 47;
            // Columns 1 to 5 take widths 200, 100, 100, 100 and 50, moving x from 47 to 597, so
            // the two button cells land at 597 and 627.
            for (int c = 1; c <= 5; ++c) {
                skin::paint_text_cell(p, QRect(x, y, widths[c], 28), QStringLiteral("/home/lin/音乐/春天的小河.mp3"), false);
                x += widths[c];
            }
            skin::paint_button_cell(p, QRect(x, y, 30, 28), cell, 25, 25, skin::ButtonState::Normal);
            skin::paint_button_cell(p, QRect(x + 30, y, 30, 28), cell, 25, 25, skin::ButtonState::Normal);
        }
        // The push button at y 392 lies below the list clip, so clipping must be turned off or it
        // would not be drawn.
        p.setClipping(false);
        skin::paint_push_button(p, QRect(16, 392, 328, 24), QStringLiteral("设置"), skin::ButtonState::Normal, a);
    }
}
BENCHMARK(BM_PaintMainWindowControls)->Unit(benchmark::kMillisecond);

// A lyric label (310 x 16) whose caption is one line of N bytes of Chinese text, as a
// lyric file without "]" makes it: the widget's whole paint, from the caption's bytes.
void BM_PaintLabelWithLongCaption(benchmark::State& state) {
    // Appends four bytes at a time until the length reaches the argument; all three arguments are
    // multiples of four, so the caption is exactly that many bytes.
    std::string line;
    while (line.size() < static_cast<std::size_t>(state.range(0))) line += "\xb8\xe8\xb4\xca";  // 歌词 in code page 936
    mf::Label label(mf::ControlType::Label, "LyricCurrentLabel", "标签EX6");
    label.set_caption(mf::Text(line));
    auto alive = std::make_shared<bool>(true);
    // The widget is rendered straight into an image with render(), without being shown, so the
    // time covers its own paint of the whole caption.
    mf::qt::LabelWidget widget(label, alive, nullptr);
    widget.resize(310, 16);
    QImage image(310, 16, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        widget.render(&image);
    }
}
// Captions of 64 bytes, 1 MB and 50 MB.
BENCHMARK(BM_PaintLabelWithLongCaption)->Arg(64)->Arg(1 << 20)->Arg(50 << 20)->Unit(benchmark::kMillisecond);

// The now-playing group at alpha 200 (a label, two sliders inside) while the time
// label changes: the repaint that follows each change. Arg 1 puts an opacity effect
// over the group, as transparency was once drawn: every change re-rendered the group.
void BM_RepaintTimeLabelInFadedGroup(benchmark::State& state) {
    auto alive = std::make_shared<bool>(true);
    mf::GroupBox group(mf::ControlType::GroupBox, "NowPlayingGroup", "分组框EX1");
    mf::Label time(mf::ControlType::Label, "TimeLabel", "标签EX4"), now(mf::ControlType::Label, "NowPlayingLabel", "标签EX5");
    mf::Slider progress(mf::ControlType::Slider, "ProgressSlider", "滑块条EX1"), volume(mf::ControlType::Slider, "VolumeSlider", "滑块条EX2");
    // All five controls get alpha 200, and the four others become children of the group before any
    // widget is built for them.
    for (mf::Control* c : std::initializer_list<mf::Control*>{&group, &time, &now, &progress, &volume}) c->set_alpha(200);
    for (mf::Control* c : std::initializer_list<mf::Control*>{&time, &now, &progress, &volume}) c->set_parent(&group);
    QWidget window;
    window.resize(360, 160);
    // Each widget gets a Qt parent, so destroying the window at the end of the function deletes
    // them; the opacity effect likewise belongs to g.
    auto* g = new mf::qt::GroupBoxWidget(group, alive, &window);
    g->setGeometry(16, 16, 328, 120);
    auto* t = new mf::qt::LabelWidget(time, alive, g);
    t->setGeometry(230, 24, 80, 16);
    (new mf::qt::LabelWidget(now, alive, g))->setGeometry(10, 24, 220, 16);
    (new mf::qt::SliderWidget(progress, alive, g))->setGeometry(40, 88, 120, 24);
    (new mf::qt::SliderWidget(volume, alive, g))->setGeometry(254, 88, 64, 24);
    now.set_caption(mf::Text("\xb5\xb1\xc7\xb0\xb2\xa5\xb7\xc5\xa3\xba"));
    // With arg 1 the effect is set on g, so it covers the group and all its child widgets.
    if (state.range(0)) {
        auto* effect = new QGraphicsOpacityEffect(g);
        effect->setOpacity(200 / 255.0);
        g->setGraphicsEffect(effect);
    }
    window.show();
    // Lets the show and first paints finish before timing, so the loop measures only repaints that
    // follow caption changes.
    QCoreApplication::processEvents();
    int second = 0;
    for (auto _ : state) {
        ++second;
        // second 75 gives "1:15/03:00", with no zero-padding; the caption differs on each
        // iteration, so every repaint draws new text.
        time.set_caption(mf::Text(std::to_string(second / 60 % 100) + ":" + std::to_string(second % 60) + "/03:00"));
        t->repaint();
    }
}
BENCHMARK(BM_RepaintTimeLabelInFadedGroup)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The labels that change while a song plays, each painted once: the time, the song
// and a lyric line (Chinese, as the forms show them), opaque and at alpha 200.
void BM_PaintPlayingLabels(benchmark::State& state) {
    QImage canvas(360, 60, QImage::Format_ARGB32_Premultiplied);
    const QString time = QStringLiteral("01:23/03:00"), song = QStringLiteral("当前播放：远方的呼唤"),
                  lyric = QStringLiteral("风吹过山岗 我在远方等你回来 直到天亮");
    for (auto _ : state) {
        QPainter p(&canvas);
        // Each iteration paints the three labels opaque and then at alpha 200, six paint_label
        // calls in all.
        for (int a : {255, 200}) {
            skin::paint_label(p, QRect(270, 4, 80, 16), time, Qt::black, a);
            skin::paint_label(p, QRect(10, 4, 220, 16), song, Qt::black, a);
            skin::paint_label(p, QRect(10, 24, 310, 16), lyric, Qt::black, a, Qt::AlignCenter);
        }
    }
}
BENCHMARK(BM_PaintPlayingLabels)->Unit(benchmark::kMicrosecond);

// The time label's repaint in the main window as the player shows it (skinned frame,
// caption, a translucent group): what the window thread draws once a second.
void BM_RepaintTimeLabelInWindow(benchmark::State& state) {
    mf::qt::QtPlatform platform;
    mf::Window window("MainWindow", "启动窗口");
    window.set_geometry(50, 50, 360, 422);
    window.set_title(mf::text_from_utf8("沐风音乐播放器"));
    // Keeps a reference to the control, then moves the unique_ptr into the window; moving a
    // unique_ptr does not move the control, so the returned reference stays valid while the window
    // holds it.
    auto add = [&](auto control, mf::Control* parent, QRect at) -> decltype(*control)& {
        auto& c = *control;
        c.set_parent(parent);
        c.set_geometry(at.x(), at.y(), at.width(), at.height());
        window.add(std::move(control));
        return c;
    };
    // The skin control is added with no parent and an empty geometry.
    add(std::make_unique<mf::WindowSkin>(mf::ControlType::WindowSkin, "MainSkin", "窗口EX1"), nullptr, {});
    auto& group = add(std::make_unique<mf::GroupBox>(mf::ControlType::GroupBox, "NowPlayingGroup", "分组框EX1"),
                      nullptr, {16, 16, 328, 120});
    group.set_alpha(200);
    auto& time = add(std::make_unique<mf::Label>(mf::ControlType::Label, "TimeLabel", "标签EX4"), &group,
                     {230, 24, 80, 16});
    platform.show_window(window);
    QCoreApplication::processEvents();
    // The Qt widget behind the time label, found through the shown window's widget; repaint() on
    // it paints at once rather than queueing an update.
    QWidget* label = platform.widget_of(window)->widget_of(time);
    int second = 0;
    for (auto _ : state) {
        ++second;
        time.set_caption(mf::Text(std::to_string(second / 60 % 100) + ":" + std::to_string(second % 60) + "/03:00"));
        label->repaint();
    }
    // Closes the window while platform and window are both still alive, before they are destroyed
    // at the end of the function.
    platform.close_window(window);
}
BENCHMARK(BM_RepaintTimeLabelInWindow)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Unless the caller chose a platform, Qt runs offscreen and needs no display; the variable
    // must be set before QApplication is constructed, because construction reads it.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The widget cases create QWidgets, which need this QApplication to exist for the whole run.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
