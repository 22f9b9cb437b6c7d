// The control widgets: input raises the models' events, model writes reach the screen.
#include <QBuffer>
#include <QDropEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QScreen>
#include <QMimeData>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QWindow>
#include <string>
#include <vector>

#include "backend/qt/list_widget.h"
#include "backend/qt/skin_painter.h"
#include "qt_fixture.h"
#include "resources/embedded_pictures.h"
#include "support/printers.h"
#include "text/encoding.h"

namespace mf::qt {
namespace {

using testing::click;
using testing::process_events;
using testing::send_mouse;
using testing::WindowFixture;

using Controls = WindowFixture;

TEST_F(Controls, ButtonClicksOnlyWhenReleasedOverIt) {
    auto& button = add<Button>(ControlType::Button, "SettingsButton", {16, 390, 328, 24});
    int clicks = 0;
    button.clicked = [&] { ++clicks; };
    show();
    QWidget* w = widget(button);
    // The point (10, 10) lies inside the 328 x 24 button.
    click(w, {10, 10});
    EXPECT_EQ(clicks, 1);
    send_mouse(w, QEvent::MouseButtonPress, {10, 10});
    // y = 400 is far below the 24 px button, so the release lands outside it.
    send_mouse(w, QEvent::MouseButtonRelease, {10, 400});  // dragged off before letting go
    EXPECT_EQ(clicks, 1);
}

TEST_F(Controls, CheckBoxToggleComesBeforeItsClickedEvent) {
    auto& box = add<CheckBox>(ControlType::CheckBox, "LoopPlayCheck", {56, 64, 80, 16});
    std::vector<bool> seen;
    // The handler reads the state at click time. The first click yields true and the second false,
    // so the state has already flipped when clicked runs.
    box.clicked = [&] { seen.push_back(box.check_state()); };
    show();
    click(widget(box), {5, 5});
    click(widget(box), {5, 5});
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(Controls, PictureButtonReportsTheLeftButtonUpWithItsPoint) {
    auto& button = add<PictureButton>(ControlType::PictureButton, "StopButton", {192, 88, 24, 24});
    std::vector<std::pair<int, int>> ups;
    button.left_button_up = [&](int x, int y) { ups.emplace_back(x, y); };
    show();
    click(widget(button), {7, 9});
    // The point is reported in the button's own coordinates, just as it was sent.
    EXPECT_EQ(ups, (std::vector<std::pair<int, int>>{{7, 9}}));
}

TEST_F(Controls, SliderPressMoveReleaseRaisesDownChangesAndUpInOrder) {
    auto& slider = add<Slider>(ControlType::Slider, "ProgressSlider", {40, 88, 120, 24});
    std::vector<std::string> log;
    slider.left_button_down = [&](int, int) { log.push_back("down"); };
    slider.position_changed = [&] { log.push_back("changed " + std::to_string(slider.position())); };
    slider.left_button_up = [&](int, int) { log.push_back("up"); };
    show();
    QWidget* w = widget(slider);
    // The track ends are inset by half the thumb's diameter. left and right are the points for the
    // positions 0 and 100.
    int left = skin::kSliderThumbDiameter / 2, right = w->width() - skin::kSliderThumbDiameter / 2;
    // Pressing on the minimum raises down but no changed event, because the position is already 0.
    send_mouse(w, QEvent::MouseButtonPress, {left, 12});           // at the minimum: no change
    // The midpoint of the track maps to 50.
    send_mouse(w, QEvent::MouseMove, {(left + right) / 2, 12}, Qt::LeftButton);
    // Fifty px past the end clamps to 100 rather than running beyond it.
    send_mouse(w, QEvent::MouseMove, {right + 50, 12}, Qt::LeftButton);  // past the end: clamped
    send_mouse(w, QEvent::MouseButtonRelease, {right + 50, 12});
    EXPECT_EQ(log, (std::vector<std::string>{"down", "changed 50", "changed 100", "up"}));
    EXPECT_EQ(slider.position(), 100);
    // Moving the mouse with no button held does nothing.
    send_mouse(w, QEvent::MouseMove, {left, 12});
    EXPECT_EQ(slider.position(), 100);
}

TEST_F(Controls, ModelWritesMoveShowAndHideTheWidgets) {
    auto& group = add<GroupBox>(ControlType::GroupBox, "NowPlayingGroup", {16, 16, 328, 120});
    auto& label = add<Label>(ControlType::Label, "TimeLabel", {240, 24, 80, 16}, &group);
    show();
    QWidget* w = widget(label);
    // The label's widget is a child of the group's widget, and its geometry is relative to the
    // group.
    EXPECT_EQ(w->parentWidget(), widget(group));
    EXPECT_EQ(w->geometry(), QRect(240, 24, 80, 16));
    EXPECT_TRUE(w->isVisible());
    label.set_left(230);
    label.set_width(90);
    // Each write updates the widget at once. set_left moves it and set_width resizes it, and the
    // other edges stay put.
    EXPECT_EQ(w->geometry(), QRect(230, 24, 90, 16));
    label.set_element_visible(false);
    EXPECT_FALSE(w->isVisible());
    // The two visibility flags are separate. Restoring one while clearing the other still hides
    // the widget.
    label.set_element_visible(true);
    label.set_visible(false);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(Controls, EarlierControlsOfTheFormLieAboveLaterOnes) {
    auto& hint = add<Label>(ControlType::Label, "DropHintLabel", {16, 266, 328, 22});
    auto& list = add<ListControl>(ControlType::List, "PlaylistView", {16, 144, 328, 240});
    show();
    // Both widgets share one parent. The order of children() is the stacking order.
    const auto& order = widget(list)->parentWidget()->children();
    // The hint was added before the list, yet it must come after it among the children.
    EXPECT_GT(order.indexOf(widget(hint)), order.indexOf(widget(list)));  // later child = drawn above
}

TEST_F(Controls, GroupAndListPaintTheirAlphaOverAllTheyHoldWithoutAnOffscreenPass) {
    auto& group = add<GroupBox>(ControlType::GroupBox, "NowPlayingGroup", {16, 16, 328, 120});
    auto& list = add<ListControl>(ControlType::List, "PlaylistView", {16, 144, 200, 120});
    auto& label = add<Label>(ControlType::Label, "VolumeCaption", {10, 24, 200, 16}, &group);
    label.set_caption(text_from_utf8("当前播放：歌"));
    add<Slider>(ControlType::Slider, "VolumeSlider", {10, 88, 100, 24}, &group);
    group.set_caption(text_from_utf8("正在播放"));
    // Four 90 px columns make the list wider than its 200 px, so a scroll bar appears that must
    // fade as well.
    for (int c = 1; c <= 4; ++c) list.insert_column(c, ListColumn{text_from_utf8("标题"), 90, ColumnKind::Text, 0, 0});
    for (int r = 1; r <= 8; ++r) list.set_cell_text(list.add_row(false), 2, text_from_utf8("一首歌"));
    WindowWidget* w = show();
    // Pending layout runs first, so every grab sees the same settled widgets.
    process_events();
    auto shot = [&] { return w->grab().toImage(); };
    // Alpha 0 on the group and the list: nothing of them shows, not their children,
    // header or scroll bars either, though the controls inside keep alpha 255.
    group.set_visible(false);
    list.set_visible(false);
    // The shot with both controls hidden is the image that alpha 0 must reproduce exactly.
    const QImage without = shot();
    group.set_visible(true);
    list.set_visible(true);
    const QImage opaque = shot();
    EXPECT_NE(opaque, without);
    group.set_alpha(0);
    list.set_alpha(0);
    EXPECT_EQ(shot(), without);
    // In between: drawn, fainter; no effect over the group or the list.
    group.set_alpha(120);
    list.set_alpha(120);
    const QImage faint = shot();
    EXPECT_NE(faint, without);
    EXPECT_NE(faint, opaque);
    // No graphics effect is used, so the alpha is painted by the controls themselves.
    EXPECT_EQ(widget(group)->graphicsEffect(), nullptr);
    EXPECT_EQ(widget(list)->graphicsEffect(), nullptr);
    group.set_alpha(255);
    list.set_alpha(255);
    // Back at 255 the pixels match the opaque shot exactly, with nothing left over.
    EXPECT_EQ(shot(), opaque);
}

TEST_F(Controls, LabelDrawsNothingAtAlphaZero) {
    auto& label = add<Label>(ControlType::Label, "TimeLabel", {0, 0, 80, 16});
    label.set_caption(Text("00:00/00:00"));
    show();
    auto drawn = [&] {
        QImage image(80, 16, QImage::Format_ARGB32);
        // The image starts fully transparent, so any pixel with alpha above 0 came from the label.
        image.fill(Qt::transparent);
        widget(label)->render(&image, {}, {}, QWidget::DrawChildren);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0) return true;
        return false;
    };
    EXPECT_TRUE(drawn());
    // At alpha 0 the label paints no pixel at all, not even a faint one.
    label.set_alpha(0);
    EXPECT_FALSE(drawn());
}

TEST_F(Controls, PictureButtonShowsTheBytesLastWritten) {
    auto& button = add<PictureButton>(ControlType::PictureButton, "PlayPauseButton", {164, 88, 24, 24});
    button.set_picture(resources::PlayButtonIcon());
    show();
    auto shot = [&] { return widget(button)->grab().toImage(); };
    QImage play = shot();
    button.set_picture(resources::PauseButtonIcon());
    QImage pause = shot();
    EXPECT_NE(play, pause);
    button.set_picture(resources::PlayButtonIcon());
    // Writing the first bytes again restores the identical image, so nothing stale is cached.
    EXPECT_EQ(shot(), play);
    // These bytes decode to no picture. The check only requires that the play icon is no longer
    // shown.
    button.set_picture(Bytes::of("no picture"));  // draws nothing, and does not crash
    EXPECT_NE(shot(), play);
}

TEST_F(Controls, WindowBackgroundIsTheSkinsOwnOrTheUserPictureUnchanged) {
    auto& skin = add<WindowSkin>(ControlType::WindowSkin, "MainSkin", {0, 0, 10, 10});
    skin.set_background_picture(Bytes{1, 0, 0, 0});  // the form's reference to the skin's own
    WindowWidget* w = show();
    // The sampled point lies 100 px into the client area, on its horizontal middle.
    QPoint inside(w->width() / 2, WindowWidget::client_top + 100);
    auto colour_at = [&] { return w->grab().toImage().pixelColor(inside); };
    QColor own = colour_at();

    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    skin.set_background_picture(Bytes(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
    // With plain background set to 1, the user's picture is drawn as it is.
    skin.set_plain_background(1);
    EXPECT_EQ(colour_at(), QColor(Qt::red));

    skin.set_background_picture(Bytes{1, 0, 0, 0});
    skin.set_plain_background(0);
    // Going back to the skin's own reference and 0 gives the first colour again.
    EXPECT_EQ(colour_at(), own);
}

TEST_F(Controls, ARepaintOfPartOfTheWindowDrawsThereWhatAWholePaintDraws) {
    auto& label = add<Label>(ControlType::Label, "TimeLabel", {0, 380, 120, 16});
    label.set_caption(text_from_utf8("01:02/03:04"));
    window->set_title(text_from_utf8("沐风音乐播放器"));
    WindowWidget* w = show();
    // The image is converted to ARGB32, so its pixels compare directly with part, which has the
    // same format.
    const QImage whole = w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const int width = w->width(), height = w->height(), top = WindowWidget::client_top;
    const struct {
        const char* what;
        QRect area;
    } cases[] = {
        {"inside the client area", {100, 200, 80, 16}},
        {"the label on the left and bottom edges", {0, 380 + top, 120, height - 380 - top}},
        {"the right edge", {width - 6, 150, 6, 20}},
        {"across the caption's lower edge", {60, top - 4, 50, 8}},
        {"a caption button", w->caption_button_rect(WindowWidget::CaptionButton::Close)},
    };
    for (const auto& c : cases) {
        QImage part(whole.size(), QImage::Format_ARGB32);
        // The magenta fill makes any pixel the partial render failed to draw differ from whole.
        part.fill(Qt::magenta);
        // With the region drawn at its own top left, pixel (x, y) of part matches pixel (x, y) of
        // whole.
        w->render(&part, c.area.topLeft(), QRegion(c.area));  // the region lands at the offset
        // QRect's bottom and right are inclusive, so the loops use <=.
        for (int y = c.area.top(); y <= c.area.bottom(); ++y)
            for (int x = c.area.left(); x <= c.area.right(); ++x)
                ASSERT_EQ(part.pixel(x, y), whole.pixel(x, y)) << c.what << " at " << x << "," << y;
    }
}

TEST_F(Controls, ABackgroundLargerThanTheScreensIsKeptOnlyAsLargeAsTheyAre) {
    auto& skin = add<WindowSkin>(ControlType::WindowSkin, "MainSkin", {0, 0, 10, 10});
    WindowWidget* w = show();
    // virtualSize covers all screens together, not only the primary one.
    const QSize screens = QGuiApplication::primaryScreen()->virtualSize();
    auto png_of = [](QSize size) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return Bytes(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
    };
    skin.set_plain_background(1);
    // Four times the screens across, twice down: scaled to cover them, aspect kept.
    skin.set_background_picture(png_of(QSize(screens.width() * 4, screens.height() * 2)));
    // Cover scaling takes the larger of 1/4 and 1/2, which is 1/2. A 4w x 2h picture therefore
    // becomes 2w x h.
    EXPECT_EQ(w->background_size(), QSize(screens.width() * 2, screens.height()));
    EXPECT_EQ(w->grab().toImage().pixelColor(w->width() / 2, WindowWidget::client_top + 50), QColor(Qt::darkCyan));
    // Smaller than the screens in one direction: kept whole.
    const QSize tall(screens.width() / 2, screens.height() * 3);
    // At half the screens' width the picture is smaller across, so it is kept at its own size even
    // though it is three times as tall.
    skin.set_background_picture(png_of(tall));
    EXPECT_EQ(w->background_size(), tall);
}

// ---- the list ----

class List : public WindowFixture {
protected:
    void SetUp() override {
        // Eight columns of 40 px each give 320 px.
        for (int c = 1; c <= 8; ++c) list.insert_column(c, ListColumn{Text("c"), 40, ColumnKind::Text, 0, 0});
        for (int r = 0; r < 3; ++r) list.add_row(false);
        list.row_clicked = [&](int r, int c) { log.push_back("click " + std::to_string(r) + "," + std::to_string(c)); };
        list.row_double_clicked = [&](int r, int c) {
            log.push_back("double " + std::to_string(r) + "," + std::to_string(c));
        };
        show();
        view = static_cast<ListWidget*>(widget(list));
        // The view is resized, so cell positions are taken at the list's full 328 x 240.
        view->resize(328, 240);
    }
    // The centre of a cell, rows and columns 1-based, in viewport coordinates.
    QPoint cell(int row, int column) {
        // The +20 is half a 40 px column. The +10 lands inside the row.
        return {view->columnViewportPosition(column - 1) + 20, view->rowViewportPosition(row - 1) + 10};
    }
    // This initialiser runs when the fixture is built, before SetUp. The base's window already
    // exists by then because base members come first.
    ListControl& list = add<ListControl>(ControlType::List, "PlaylistView", {16, 144, 328, 240});
    ListWidget* view = nullptr;
    std::vector<std::string> log;
};

TEST_F(List, TheWindowKeepsItsMinimumAtWhichTheListShowsThreeRows) {
    // The player's minimum: 300 x 318, where its list is 268 x 136 and wider columns
    // need a horizontal scroll bar.
    window->set_minimum_size(300, 318);
    list.add_row(false);
    list.set_geometry(16, 144, 268, 136);
    WindowWidget* w = platform.widget_of(*window);
    // The 100 x 100 request is clamped to the minimum of 300 x 318.
    w->resize(100, 100);
    EXPECT_EQ(w->client()->size(), QSize(300, 318));
    EXPECT_EQ(window->width(), 300);
    EXPECT_EQ(window->height(), 318);
    process_events();
    // The 320 px of columns exceed the 268 px list, so the scroll bar must show.
    ASSERT_TRUE(view->horizontalScrollBar()->isVisible());
    // The scroll bar takes height from the viewport. Three rows must still fit beside it.
    EXPECT_GE(view->viewport()->height(), 3 * view->rowHeight(0));
    // The caption keeps its title room left of its two buttons.
    EXPECT_GE(w->caption_button_rect(WindowWidget::CaptionButton::Minimise).left(), 200);
}

TEST_F(List, AClickOnALabelLyingOverTheListReachesTheRowBelow) {
    // The list's top is at 144 in the window, so y = 180 to 202 lies over its first row.
    auto& hint = add<Label>(ControlType::Label, "DropHintLabel", {16, 180, 328, 22});  // over row 1
    hint.set_caption(Text("hint"));
    // A control added after show() has no widget: show the window anew.
    platform.close_window(*window);
    process_events();
    show();
    view = static_cast<ListWidget*>(widget(list));
    QWidget* label = widget(hint);
    // raise puts the label above the list, so it is the widget hit first.
    label->raise();
    // Through the window, as the window system delivers it, at the label's centre.
    QWindow* native = platform.widget_of(*window)->windowHandle();
    QPoint at = label->mapTo(label->window(), label->rect().center());
    // The click goes through the window's QWindow, so Qt's own hit testing chooses the widget
    // under the point.
    QTest::mouseClick(native, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(log.size(), 1u);
    // rfind with position 0 tests only the prefix. The row and column are not checked here.
    EXPECT_EQ(log[0].rfind("click ", 0), 0u) << log[0];
}

TEST_F(List, ClickOnACellSelectsTheRowAndReportsRowAndColumn) {
    click(view->viewport(), cell(2, 7));
    EXPECT_EQ(list.selected_row(), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"click 2,7"}));
}

TEST_F(List, ReleaseInAnotherColumnReportsColumnZero) {
    send_mouse(view->viewport(), QEvent::MouseButtonPress, cell(3, 2));
    // Releasing in column 5 after pressing in column 2, in the same row, still clicks row 3 but
    // with column 0.
    send_mouse(view->viewport(), QEvent::MouseButtonRelease, cell(3, 5));
    EXPECT_EQ(log, (std::vector<std::string>{"click 3,0"}));
}

TEST_F(List, DoubleClickOnACellGivesOneClickThenTheDoubleClick) {
    QWidget* vp = view->viewport();
    // What a real double click delivers: press, release, double-click, release.
    send_mouse(vp, QEvent::MouseButtonPress, cell(1, 3));
    send_mouse(vp, QEvent::MouseButtonRelease, cell(1, 3));
    send_mouse(vp, QEvent::MouseButtonDblClick, cell(1, 3));
    send_mouse(vp, QEvent::MouseButtonRelease, cell(1, 3));
    EXPECT_EQ(log, (std::vector<std::string>{"click 1,3", "double 1,3"}));
}

TEST_F(List, ClicksBelowTheLastRowReportNothing) {
    // rowViewportPosition(2) is the top of the third and last row, and 60 px lower lies past it.
    QPoint below(20, view->rowViewportPosition(2) + 60);
    click(view->viewport(), below);
    send_mouse(view->viewport(), QEvent::MouseButtonDblClick, below);
    EXPECT_TRUE(log.empty());
    // A selected row of 0 means that no row is selected.
    EXPECT_EQ(list.selected_row(), 0);
}

TEST_F(List, DeferredRowsAppearAtTheRefreshAndRemovalsAtOnce) {
    for (int i = 0; i < 10000; ++i) {
        // Rows added with true are kept back until refresh, as the count of 3 below shows.
        int row = list.add_row(true);
        list.set_cell_text(row, 2, Text("/music/song.mp3"));
    }
    EXPECT_EQ(view->model()->rowCount(), 3);
    list.refresh();
    EXPECT_EQ(view->model()->rowCount(), 10003);
    // Removing a row takes effect at once, without a refresh.
    list.remove_row(1);
    EXPECT_EQ(view->model()->rowCount(), 10002);
    // Scrolling to the bottom makes the last row visible, so cell can hit row 10002.
    view->scrollToBottom();
    click(view->viewport(), cell(10002, 2));
    EXPECT_EQ(log.back(), "click 10002,2");
}

// ---- drops ----

TEST_F(Controls, DroppedFilesReachTheDropTargetAsOneText) {
    auto& target = add<DropTarget>(ControlType::DropTarget, "WindowDropTarget", {224, 368, 24, 24});
    target.register_window();
    std::vector<Text> drops;
    target.files_dropped = [&](const Text& t) { drops.push_back(t); };
    WindowWidget* w = show();
    ASSERT_TRUE(w->acceptDrops());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/music/一.mp3"), QUrl::fromLocalFile("/music/b.txt")});
    QPoint at(100, 200);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    // The window must accept the enter, or the drop that follows would not be taken.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &drop);
    process_events();
    ASSERT_EQ(drops.size(), 1u);
    // Two paths were dropped, so each ends in CRLF within one text.
    EXPECT_EQ(drops[0], text_from_utf8("/music/一.mp3\r\n/music/b.txt\r\n"));
}

}  // namespace
}  // namespace mf::qt
