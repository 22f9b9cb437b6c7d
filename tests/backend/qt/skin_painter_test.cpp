#include "backend/qt/skin_painter.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "backend/qt/fonts.h"

namespace mf::qt::skin {
namespace {

QImage canvas(int w, int h, QColor fill = QColor(0x12, 0x34, 0x56)) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

TEST(SkinValues, AlphaAndColourValues) {
    EXPECT_DOUBLE_EQ(opacity_of_alpha(255), 1.0);
    EXPECT_DOUBLE_EQ(opacity_of_alpha(0), 0.0);
    EXPECT_DOUBLE_EQ(opacity_of_alpha(-40), 0.0);  // hand-edited values count as the nearer end
    EXPECT_DOUBLE_EQ(opacity_of_alpha(1000), 1.0);
    EXPECT_NEAR(opacity_of_alpha(200), 200 / 255.0, 1e-12);
    // The form's values keep the red byte lowest: C06000 is a blue.
    EXPECT_EQ(colour_of_value(12607488), QColor(0x00, 0x60, 0xC0));
    EXPECT_EQ(colour_of_value(0), QColor(Qt::black));
    EXPECT_EQ(colour_of_value(0x0000FF), QColor(Qt::red));
}

TEST(SkinFont, NamesWenQuanYiAndFindsIt) {
    const QFont font = skin_font(12);
    EXPECT_EQ(font.family(), QStringLiteral("WenQuanYi Micro Hei"));
    EXPECT_EQ(font.pixelSize(), 12);
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("WenQuanYi Micro Hei"));
}

TEST(SkinWindow, CaptionButtonsAtTheRightOfTheCaptionAndClientAreaBelow) {
    for (const QRect window : {QRect(0, 0, 360, 452), QRect(50, 50, 291, 212), QRect(0, 0, 80, 40)}) {
        SCOPED_TRACE(window.width());
        const QRect caption = caption_rect(window);
        const QRect close = close_button_rect(window), minimise = minimise_button_rect(window);
        EXPECT_TRUE(caption.contains(close));
        EXPECT_EQ(close.right(), caption.right());
        EXPECT_EQ(minimise.right() + 1, close.left());
        EXPECT_EQ(minimise.top(), caption.top());
        EXPECT_EQ(caption.height(), kCaptionHeight);
        const QRect client = client_rect(window);
        EXPECT_EQ(client.top(), caption.bottom() + 1);
        EXPECT_EQ(client.bottom(), window.bottom() - 1);  // above the bottom frame line
        EXPECT_EQ(client.left(), window.left() + 1);
        EXPECT_EQ(client.right(), window.right() - 1);
    }
}

TEST(SkinWindow, BackgroundFollowsPlainBackground) {
    const QRect area(0, 0, 40, 30);
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(0xff, 0x80, 0x00));
    picture.setPixel(0, 0, qRgb(1, 2, 3));
    QImage own = canvas(40, 30);
    {
        QPainter p(&own);
        paint_default_background(p, area);
    }
    struct Case { const char* name; QImage picture; int plain; bool expect_picture; };
    const Case cases[] = {
        {"user picture, PlainBackground 1", picture, 1, true},
        {"PlainBackground 0 draws the skin's own", picture, 0, false},
        {"undecodable picture falls back", QImage(), 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage out = canvas(40, 30);
        QPainter p(&out);
        paint_window_background(p, area, c.picture, c.plain);
        p.end();
        if (c.expect_picture) {
            // Same size: drawn pixel for pixel, unchanged.
            EXPECT_EQ(out.pixel(0, 0), qRgb(1, 2, 3));
            EXPECT_EQ(out.pixel(20, 15), qRgb(0xff, 0x80, 0x00));
        } else {
            EXPECT_EQ(out, own);
        }
    }
}

TEST(SkinWindow, UserPictureCoversTheAreaWithoutDistortion) {
    // A 100x50 picture, left half red and right half blue, into a square: the
    // middle half is shown, so the left and right edges show both colours' inner parts.
    QImage picture(100, 50, QImage::Format_RGB32);
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 50; ++y) picture.setPixel(x, y, x < 50 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    QImage out = canvas(60, 60);
    QPainter p(&out);
    paint_window_background(p, QRect(0, 0, 60, 60), picture, 1);
    p.end();
    for (int y : {0, 30, 59}) {
        EXPECT_EQ(out.pixel(2, y), qRgb(255, 0, 0));
        EXPECT_EQ(out.pixel(57, y), qRgb(0, 0, 255));
    }
}

TEST(SkinSlider, ThumbAndPointerAgreeOverTheRange) {
    // Wide enough for a pixel per value, so every value can be pointed at.
    const QRect r(40, 88, 280, 24);
    for (const SliderValues v : {SliderValues{0, 100, 0, 0, 100}, SliderValues{0, 100, 50, 49, 99},
                                 SliderValues{0, 255, 200, 200, 255}, SliderValues{-10, 10, 3, 0, 10}}) {
        for (int value = v.minimum; value <= v.maximum; ++value) {
            SliderValues at = v;
            at.position = value;
            const QRect thumb = slider_thumb_rect(r, at);
            ASSERT_EQ(slider_value_at(r, v, thumb.center().x() + 1), value) << value;
            ASSERT_TRUE(r.contains(thumb)) << value;
        }
        EXPECT_EQ(slider_value_at(r, v, r.left() - 50), v.minimum);
        EXPECT_EQ(slider_value_at(r, v, r.right() + 50), v.maximum);
    }
}

TEST(SkinSlider, PositionOutsideTheRangeDrawsTheThumbAtTheNearerEnd) {
    const QRect r(104, 144, 160, 16);
    EXPECT_EQ(slider_thumb_rect(r, {0, 255, 300, 0, 255}), slider_thumb_rect(r, {0, 255, 255, 0, 255}));
    EXPECT_EQ(slider_thumb_rect(r, {0, 255, -5, 0, 255}), slider_thumb_rect(r, {0, 255, 0, 0, 255}));
    // An empty range (Minimum = Maximum) or one turned round has no division to fail.
    EXPECT_EQ(slider_value_at(r, {5, 5, 5, 0, 0}, 200), 5);
    EXPECT_EQ(slider_value_at(r, {9, 3, 5, 0, 0}, 200), 9);
    EXPECT_EQ(slider_value_at(QRect(0, 0, 4, 16), {0, 100, 0, 0, 0}, 3), 0);
}

TEST(SkinSlider, FilledUpToPositionPaleBandBeyondBaseTrackAfterBandEnd) {
    // The volume slider after start-up: 0..100 at 50, band 49..99.
    const QRect r(0, 0, 212, 24);
    const SliderValues v{0, 100, 50, 49, 99};
    QImage out = canvas(212, 24, Qt::white);
    QPainter p(&out);
    paint_slider(p, r, v, ButtonState::Normal);
    p.end();
    auto x_of = [&](int value) {
        SliderValues at = v;
        at.position = value;
        return slider_thumb_rect(r, at).center().x();
    };
    const QRgb filled = out.pixel(x_of(25), 12), band = out.pixel(x_of(75), 12), base = out.pixel(x_of(100) - 1, 12);
    EXPECT_LT(qBlue(filled) - qRed(filled), 255);
    EXPECT_GT(qBlue(filled) - qRed(filled), qBlue(band) - qRed(band));  // the filled part is the stronger blue
    EXPECT_GT(qBlue(band) - qRed(band), qBlue(base) - qRed(base));      // the band is bluer than the bare track
    EXPECT_NE(base, qRgb(255, 255, 255));                               // the bare track is drawn
}

TEST(SkinControls, AlphaZeroDrawsNothingAndFullAlphaDraws) {
    using Paint = std::function<void(QPainter&, int alpha)>;
    const QRect r(2, 2, 60, 24);
    QImage picture(24, 24, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    struct Case { const char* name; Paint paint; };
    const Case cases[] = {
        {"push button", [&](QPainter& p, int a) { paint_push_button(p, r, QStringLiteral("设置"), ButtonState::Normal, a); }},
        {"label", [&](QPainter& p, int a) { paint_label(p, r, QStringLiteral("进度"), Qt::black, a); }},
        {"check box", [&](QPainter& p, int a) { paint_check_box(p, r, QStringLiteral("循环播放"), true, ButtonState::Normal, a); }},
        {"group box", [&](QPainter& p, int a) { paint_group_box(p, r, QString(), a); }},
        {"picture button", [&](QPainter& p, int a) { paint_picture_button(p, r, picture, ButtonState::Normal, a); }},
        {"slider", [&](QPainter& p, int a) { paint_slider(p, r, {0, 100, 30, 0, 100}, ButtonState::Normal, a); }},
        {"list frame", [&](QPainter& p, int a) { paint_list_frame(p, r, a); }},
    };
    const QImage blank = canvas(64, 28);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int alpha : {0, -3}) {
            QImage out = blank;
            QPainter p(&out);
            c.paint(p, alpha);
            p.end();
            EXPECT_EQ(out, blank) << alpha;
        }
        QImage out = blank;
        QPainter p(&out);
        c.paint(p, 255);
        // The painter comes back as it was given.
        EXPECT_DOUBLE_EQ(p.opacity(), 1.0);
        EXPECT_FALSE(p.testRenderHint(QPainter::Antialiasing));
        p.end();
        EXPECT_NE(out, blank);
        // Half alpha lies between: drawn, but not as at full alpha.
        QImage half = blank;
        QPainter ph(&half);
        c.paint(ph, 128);
        ph.end();
        EXPECT_NE(half, blank);
        EXPECT_NE(half, out);
    }
}

TEST(SkinControls, ChineseTextDrawsGlyphsNotBoxes) {
    // A missing glyph draws the same box for every character: two different Chinese
    // characters draw differently only when the font has them.
    auto draw = [](const QString& text) {
        QImage out = canvas(40, 20, Qt::white);
        QPainter p(&out);
        paint_label(p, QRect(0, 0, 40, 20), text, Qt::black);
        return out;
    };
    EXPECT_NE(draw(QStringLiteral("沐")), draw(QStringLiteral("风")));
    EXPECT_NE(draw(QStringLiteral("沐")), canvas(40, 20, Qt::white));
}

// A label as Qt draws the caption elided to its width, measured afresh.
QImage label_drawn_by_qt(const QString& caption, int width) {
    const QRect r(0, 0, width, 16);
    QImage whole = canvas(width, 16);
    QPainter q(&whole);
    q.setFont(skin_font());
    q.setPen(Qt::black);
    q.setRenderHint(QPainter::TextAntialiasing);
    q.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetrics(skin_font()).elidedText(caption, Qt::ElideRight, r.width()));
    return whole;
}

QImage label_drawn_by_us(const QString& caption, int width) {
    QImage ours = canvas(width, 16);
    QPainter p(&ours);
    paint_label(p, QRect(0, 0, width, 16), caption, Qt::black);
    return ours;
}

TEST(SkinControls, ALongCaptionIsElidedAsIfItWereMeasuredWhole) {
    // Narrow glyphs ("i"), wide ones and a mix, far longer than the label shows.
    for (const QString& unit : {QStringLiteral("i"), QStringLiteral("歌词"), QStringLiteral("Wi 歌.")}) {
        const QString caption = unit.repeated(20000 / unit.size());
        EXPECT_EQ(label_drawn_by_us(caption, 310), label_drawn_by_qt(caption, 310)) << unit.toStdString();
    }
}

TEST(SkinControls, TheSameCaptionIsElidedForEachWidthItIsPaintedIn) {
    // Repaints of one caption in changing widths (a window being resized): each shows
    // what that width holds, whatever width came before.
    const QString caption = QStringLiteral("当前播放：远方的呼唤 - Far Away");
    for (int width : {60, 300, 60, 121, 300})
        EXPECT_EQ(label_drawn_by_us(caption, width), label_drawn_by_qt(caption, width)) << width;
}

TEST(SkinControls, DegenerateRectanglesAndNullPicturesDoNotFail) {
    // The layout may make a width or height zero or negative on a tiny window.
    const QImage null_picture;
    QImage out = canvas(50, 50);
    QPainter p(&out);
    for (const QRect r : {QRect(10, 10, 0, 0), QRect(10, 10, -30, 24), QRect(10, 10, 24, -5), QRect(10, 10, 1, 1)}) {
        paint_default_background(p, r);
        paint_window_background(p, r, QImage(8, 8, QImage::Format_RGB32), 1);
        paint_window_frame(p, r, QStringLiteral("沐风音乐播放器"), ButtonState::Hover, ButtonState::Pressed);
        paint_push_button(p, r, QStringLiteral("设置"), ButtonState::Pressed);
        paint_label(p, r, QStringLiteral("当前播放："), Qt::black);
        paint_check_box(p, r, QStringLiteral("随机播放"), true, ButtonState::Hover);
        paint_group_box(p, r, QStringLiteral("标题"));
        paint_picture_button(p, r, null_picture, ButtonState::Hover);
        paint_slider(p, r, {0, 100, 50, 49, 99}, ButtonState::Pressed);
        paint_list_frame(p, r);
        paint_header_cell(p, r, QStringLiteral("音乐"), ButtonState::Normal);
        paint_row_background(p, r, 2, true, true);
        paint_text_cell(p, r, QStringLiteral("文件"), true);
        paint_image_cell(p, r, null_picture, 25, 25);
        paint_button_cell(p, r, null_picture, 25, 25, ButtonState::Pressed);
    }
    p.end();
    SUCCEED();
}

TEST(SkinList, ImageCellCentresThePictureAtItsGivenSize) {
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QImage out = canvas(30, 28, Qt::white);
    QPainter p(&out);
    paint_image_cell(p, QRect(0, 0, 30, 28), picture, 25, 25);
    p.end();
    // 25x25 centred in 30x28: from (2.5, 1.5) to (27.5, 26.5).
    EXPECT_EQ(out.pixel(15, 14), qRgb(255, 0, 0));
    EXPECT_EQ(out.pixel(4, 3), qRgb(255, 0, 0));
    EXPECT_EQ(out.pixel(1, 14), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(28, 14), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(15, 0), qRgb(255, 255, 255));
}

TEST(SkinList, PicturesStaySharpOnAHighDensityDevice) {
    // On a device of ratio 2 a 25x25 cell image has 50x50 device pixels: a 50x50
    // picture is copied pixel for pixel, not scaled down and up again.
    QImage picture(50, 50, QImage::Format_ARGB32);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) picture.setPixel(x, y, (x + y) % 2 ? 0xffff0000 : 0xff0000ff);
    QImage out(60, 56, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(2);
    out.fill(Qt::white);
    QPainter p(&out);
    paint_image_cell(p, QRect(0, 0, 30, 28), picture, 25, 25);
    p.end();
    // Logical (2, 1) is device (4, 2).
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) ASSERT_EQ(out.pixel(4 + x, 2 + y), picture.pixel(x, y)) << x << "," << y;
}

}  // namespace
}  // namespace mf::qt::skin
