// Paints every piece of the skin into one PNG, offscreen, so the look can be reviewed:
//   mf_skin_demo [output.png [device-pixel-ratio]]
// Shows the main window with the skin's own background and again with a user picture
// and lowered Alpha, the settings window, and a gallery of control states.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "backend/qt/fonts.h"
#include "backend/qt/picture.h"
#include "backend/qt/skin_painter.h"
#include "resources/embedded_pictures.h"

namespace skin = mf::qt::skin;
using skin::ButtonState;

namespace {

// notes is indexed by Row::icon, so every row's icon must be 0, 1 or 2.
struct Pictures {
    QImage notes[3], play_cell, remove_cell, play, pause, stop;
};

// decode_picture returns a null QImage when it cannot decode, so a resource that fails still
// loads. Its place is left as a null image and nothing stops.
Pictures load_pictures() {
    using namespace mf::resources;
    Pictures p;
    p.notes[0] = mf::qt::decode_picture(NoteIconRed());
    p.notes[1] = mf::qt::decode_picture(NoteIconBlue());
    p.notes[2] = mf::qt::decode_picture(NoteIconGreen());
    p.play_cell = mf::qt::decode_picture(PlayCellIcon());
    p.remove_cell = mf::qt::decode_picture(RemoveCellIcon());
    p.play = mf::qt::decode_picture(PlayButtonIcon());
    p.pause = mf::qt::decode_picture(PauseButtonIcon());
    p.stop = mf::qt::decode_picture(StopButtonIcon());
    return p;
}

// A stand-in for a user's background photo: dusk sky over hills.
QImage user_picture() {
    // A vertical gradient with three stops fills the whole image. A disc is drawn over it, and
    // then a hill shape closed along the bottom edge.
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 480);
    sky.setColorAt(0, QColor(0x2b, 0x3a, 0x67));
    sky.setColorAt(0.55, QColor(0xe0, 0x8a, 0x6b));
    sky.setColorAt(1, QColor(0xf6, 0xc9, 0x8a));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xe6, 0xb0));
    p.drawEllipse(QPointF(430, 250), 46, 46);
    QPainterPath hills;
    hills.moveTo(0, 330);
    hills.cubicTo(160, 260, 300, 380, 640, 300);
    hills.lineTo(640, 480);
    hills.lineTo(0, 480);
    p.setBrush(QColor(0x3d, 0x2c, 0x4f));
    p.drawPath(hills);
    return image;
}

// icon selects one of the three note pictures. The five strings fill the list's columns 1 to 5 in
// order.
struct Row {
    int icon;
    const char* file;
    const char* title;
    const char* artist;
    const char* album;
    const char* length;
};

// An empty string leaves its cell blank, as the last two rows show for the missing album, title
// and artist.
const Row kRows[] = {
    {0, "/home/lin/音乐/春天的小河.mp3", "春天的小河", "林晓", "四季", "04:29"},
    {1, "/home/lin/音乐/Morning Light.mp3", "Morning Light", "The Fields", "Dawn", "03:51"},
    {2, "/home/lin/音乐/远方的呼唤（现场版）.wav", "远方的呼唤", "陈默", "旅途", "05:02"},
    {1, "/home/lin/音乐/月光下的城市.mp3", "月光下的城市", "周雨", "夜色", "04:13"},
    {1, "/home/lin/音乐/Blue Train.wma", "Blue Train", "Quartet Nine", "", "06:40"},
    {2, "/home/lin/音乐/童年.mid", "", "", "", "02:45"},
    {1, "/home/lin/音乐/海边的风.mp3", "海边的风", "林晓", "四季", "03:37"},
};

// The widths add up to 640, the width of each row line in paint_playlist. The titles array runs
// parallel to them, with eight entries each.
const int kColumnWidths[] = {30, 200, 100, 100, 100, 50, 30, 30};
const char* kColumnTitles[] = {"音乐", "文件", "歌曲名", "艺术家", "专辑", "长度", "播放", "移除"};

// The frame takes alpha directly, while the header and rows are painted under the opacity derived
// from it. The clip is inset one pixel, so columns wider than the list stop inside the frame. In
// the main window the list is only 328 wide, so the 640 pixels of columns are cut off.
void paint_playlist(QPainter& p, const QRect& r, const Pictures& pics, int alpha) {
    skin::paint_list_frame(p, r, alpha);
    p.save();
    p.setOpacity(skin::opacity_of_alpha(alpha));
    p.setClipRect(r.adjusted(1, 1, -1, -1));
    int x = r.left() + 1;
    for (int c = 0; c < 8; ++c) {
        skin::paint_header_cell(p, QRect(x, r.top() + 1, kColumnWidths[c], skin::kListHeaderHeight),
                                QString::fromUtf8(kColumnTitles[c]), c == 1 ? ButtonState::Hover : ButtonState::Normal);
        x += kColumnWidths[c];
    }
    const int row_height = 28;
    int y = r.top() + 1 + skin::kListHeaderHeight;
    int index = 1;
    for (const Row& row : kRows) {
        const QRect line(r.left() + 1, y, 640, row_height);
        // index counts from 1, so the third row is drawn selected and the fifth hovered. The index
        // is also passed to paint_row_background.
        const bool selected = index == 3, hover = index == 5;
        skin::paint_row_background(p, line, index, selected, hover);
        int cx = r.left() + 1;
        // Each call returns the current column's rectangle and moves cx on. The cells must
        // therefore be requested strictly in column order 0 to 7.
        auto cell = [&](int c) {
            QRect rc(cx, y, kColumnWidths[c], row_height);
            cx += kColumnWidths[c];
            return rc;
        };
        skin::paint_image_cell(p, cell(0), pics.notes[row.icon], 25, 25);
        const char* texts[] = {row.file, row.title, row.artist, row.album, row.length};
        // texts is indexed c-1 because column 0 holds the icon, not text.
        for (int c = 1; c <= 5; ++c) skin::paint_text_cell(p, cell(c), QString::fromUtf8(texts[c - 1]), selected);
        skin::paint_button_cell(p, cell(6), pics.play_cell, 25, 25, hover ? ButtonState::Hover : ButtonState::Normal);
        skin::paint_button_cell(p, cell(7), pics.remove_cell, 25, 25, ButtonState::Normal);
        y += row_height;
        ++index;
    }
    p.restore();
}

// The main window at its form size, laid out as at 360 by 422; the client area
// starts below the caption bar.
void paint_main_window(QPainter& p, QPoint at, const Pictures& pics, const QImage& background, int plain,
                       int alpha) {
    // w and h are the client size. The whole window adds kCaptionHeight above it.
    const int w = 360, h = 422;
    const QRect window(at, QSize(w, h + skin::kCaptionHeight));
    const QRect client(at.x(), at.y() + skin::kCaptionHeight, w, h);
    // A nonzero plain also changes the frame's second button state to Hover, so the two copies of
    // the window differ there.
    skin::paint_window_background(p, client, background, plain);
    skin::paint_window_frame(p, window, QString::fromUtf8("沐风音乐播放器"), ButtonState::Normal,
                             plain ? ButtonState::Hover : ButtonState::Normal);
    p.save();
    p.translate(client.topLeft());
    // The nested translate makes the label, slider and button rectangles relative to the group
    // box's top left.
    const QRect group(16, 16, w - 32, 120);
    skin::paint_group_box(p, group, QString(), alpha);
    p.save();
    p.translate(group.topLeft());
    const QColor black = skin::colour_of_value(0);
    skin::paint_label(p, QRect(10, 24, 220, 16), QString::fromUtf8("当前播放：远方的呼唤"), black, alpha);
    skin::paint_label(p, QRect(230, 24, 80, 16), QStringLiteral("01:12/05:02"), black, alpha,
                      Qt::AlignRight | Qt::AlignVCenter);
    skin::paint_label(p, QRect(10, 48, 310, 16), QString::fromUtf8("风吹过山岗 带走了远方的呼唤"),
                      skin::colour_of_value(12607488), alpha);
    skin::paint_label(p, QRect(10, 66, 310, 16), QString::fromUtf8("我在路上 听见你轻声歌唱"), black, alpha);
    skin::paint_label(p, QRect(8, 88, 32, 24), QString::fromUtf8("进度"), black, alpha);
    skin::paint_slider(p, QRect(40, 88, 120, 24), {0, 100, 24, 0, 100}, ButtonState::Normal, alpha);
    skin::paint_picture_button(p, QRect(164, 88, 24, 24), pics.pause, ButtonState::Normal, alpha);
    skin::paint_picture_button(p, QRect(192, 88, 24, 24), pics.stop, ButtonState::Normal, alpha);
    skin::paint_label(p, QRect(224, 88, 32, 24), QString::fromUtf8("音量"), black, alpha);
    skin::paint_slider(p, QRect(254, 88, 64, 24), {0, 100, 50, 49, 99}, ButtonState::Normal, alpha);
    p.restore();
    // The list spans y 144 to 384, that is 422-182 = 240 high. The hint label at y 266 lies inside
    // it and is painted afterwards with alpha 255, so it stays opaque over the rows.
    paint_playlist(p, QRect(16, 144, w - 32, h - 182), pics, alpha);
    skin::paint_label(p, QRect(16, 266, 328, 22), QString::fromUtf8("将歌曲拖入窗口即可添加"), black, 255,
                      Qt::AlignCenter);
    // The button runs from y 392 to 416, leaving 6 pixels below it inside the 422-pixel client
    // area.
    skin::paint_push_button(p, QRect(16, h - 30, w - 32, 24), QString::fromUtf8("设置"), ButtonState::Normal, alpha);
    p.restore();
}

void paint_settings_window(QPainter& p, QPoint at) {
    const QRect window(at, QSize(291, 182 + skin::kCaptionHeight));
    const QRect client(at.x(), at.y() + skin::kCaptionHeight, 291, 182);
    // A null image with plain 0 draws the skin's own background.
    skin::paint_window_background(p, client, QImage(), 0);
    skin::paint_window_frame(p, window, QString::fromUtf8("设置"), ButtonState::Normal, ButtonState::Normal);
    p.save();
    p.translate(client.topLeft());
    const QColor black = skin::colour_of_value(0);
    skin::paint_label(p, QRect(16, 32, 88, 16), QString::fromUtf8("播放模式："), black);
    skin::paint_check_box(p, QRect(56, 64, 80, 16), QString::fromUtf8("循环播放"), true, ButtonState::Normal);
    skin::paint_check_box(p, QRect(184, 64, 80, 16), QString::fromUtf8("随机播放"), false, ButtonState::Hover);
    skin::paint_label(p, QRect(16, 96, 88, 16), QString::fromUtf8("背景图片："), black);
    skin::paint_label(p, QRect(104, 96, 160, 16), QString::fromUtf8("黄昏的山丘与晚霞.jpg"), black);
    skin::paint_push_button(p, QRect(174, 118, 40, 20), QString::fromUtf8("更换"), ButtonState::Hover);
    skin::paint_push_button(p, QRect(226, 118, 40, 20), QString::fromUtf8("清除"), ButtonState::Normal);
    skin::paint_label(p, QRect(16, 144, 88, 16), QString::fromUtf8("界面透明："), black);
    skin::paint_slider(p, QRect(104, 144, 160, 16), {0, 255, 150, 150, 255}, ButtonState::Pressed);
    p.restore();
}

// Every state of the small controls, in rows.
void paint_gallery(QPainter& p, QPoint at, const Pictures& pics) {
    // The four states sit side by side, 68 pixels apart. The two check box rows take opposite
    // checked values, so every state is shown both checked and unchecked.
    p.save();
    p.translate(at);
    skin::paint_group_box(p, QRect(0, 0, 291, 236), QString::fromUtf8("控件状态 States"));
    const ButtonState states[] = {ButtonState::Normal, ButtonState::Hover, ButtonState::Pressed, ButtonState::Disabled};
    const char* names[] = {"正常", "悬停", "按下", "禁用"};
    for (int i = 0; i < 4; ++i) {
        skin::paint_push_button(p, QRect(12 + i * 68, 28, 62, 24), QString::fromUtf8(names[i]), states[i]);
        skin::paint_check_box(p, QRect(12 + i * 68, 60, 62, 16), QString::fromUtf8(names[i]), i % 2 == 0, states[i]);
        skin::paint_check_box(p, QRect(12 + i * 68, 82, 62, 16), QString::fromUtf8(names[i]), i % 2 == 1, states[i]);
        skin::paint_slider(p, QRect(12 + i * 68, 104, 62, 20), {0, 100, 20 + 20 * i, 0, 100}, states[i]);
        // The icons cycle play, pause and stop, then play again, one per state column.
        const QImage* icons[] = {&pics.play, &pics.pause, &pics.stop, &pics.play};
        skin::paint_picture_button(p, QRect(30 + i * 68, 132, 24, 24), *icons[i], states[i]);
        skin::paint_button_cell(p, QRect(12 + i * 68, 162, 30, 28), pics.play_cell, 25, 25, states[i]);
        skin::paint_button_cell(p, QRect(42 + i * 68, 162, 30, 28), pics.remove_cell, 25, 25, states[i]);
    }
    // A strip just over the caption height shows the frame's two buttons in Hover and Pressed.
    skin::paint_window_frame(p, QRect(12, 198, 267, skin::kCaptionHeight + 2), QString::fromUtf8("标题栏 Caption"),
                             ButtonState::Hover, ButtonState::Pressed);
    p.restore();
}

}  // namespace

// The offscreen platform is set only when the user has not chosen one. It has to be set before
// QGuiApplication is constructed, since the platform plugin is chosen at that point.
int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    const char* out = argc > 1 ? argv[1] : "skin_demo.png";
    // atof gives 0 for a value that is not a number, and the clamp raises that to 1. Example: a
    // ratio of 2 makes the canvas 2160 by 1000 pixels, while painting still uses 1080 by 500
    // logical coordinates.
    const double ratio = argc > 2 ? std::clamp(std::atof(argv[2]), 1.0, 4.0) : 1.0;
    const Pictures pics = load_pictures();

    // Left edges: the first main window at 16, the second at 392 (16+360+16), and the settings
    // window and gallery at 772. Their width of 291 ends at 1063, inside the 1080 width.
    QImage canvas(qRound(1080 * ratio), qRound(500 * ratio), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(QColor(0x5b, 0x64, 0x70));
    QPainter p(&canvas);
    // One copy has no picture, plain 0 and alpha 200. The other has the drawn picture, plain 1 and
    // alpha 150.
    paint_main_window(p, QPoint(16, 16), pics, QImage(), 0, 200);
    paint_main_window(p, QPoint(392, 16), pics, user_picture(), 1, 150);
    paint_settings_window(p, QPoint(772, 16));
    paint_gallery(p, QPoint(772, 248), pics);
    // Painting is ended before the image is saved.
    p.end();
    // The format is chosen from the file name's extension. A failed write prints a message and
    // exits with 1, and success prints the path.
    if (!canvas.save(out)) {
        std::fprintf(stderr, "cannot write %s\n", out);
        return 1;
    }
    std::printf("%s\n", out);
    return 0;
}
