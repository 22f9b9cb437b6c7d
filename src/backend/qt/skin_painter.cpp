/*
 * Paints every part of the skinned window with QPainter: the caption and frame, the window
 * background, message text, push buttons, labels, check boxes, group boxes, picture buttons,
 * sliders, list frames, header cells, rows and cells. Each public painter opens a ControlScope,
 * which saves the painter and applies the control's alpha and restores it all on exit, so the
 * painters may set pens, brushes and fonts freely. Text goes through draw_elided, and costly
 * results are kept in function-local static caches: elided captions, pre-drawn panel images,
 * scaled pictures and the last background image. Those caches have no locking, so every call must
 * come from one thread. The geometry functions (caption_rect, the button rects, slider_thumb_rect,
 * slider_value_at) use the same layout the painters draw, so hit-testing matches what is shown.
 */
#include "backend/qt/skin_painter.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextOption>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "backend/qt/fonts.h"

namespace mf::qt::skin {
namespace {

// The theme's colours, in one place.
namespace colour {
const QColor accent(0x2f, 0x80, 0xed);
const QColor accent_dark(0x1f, 0x63, 0xc6);
const QColor accent_pale(0xa9, 0xcc, 0xf5);
const QColor caption_top(0x3d, 0x8f, 0xf0);
const QColor caption_bottom(0x2a, 0x72, 0xd6);
const QColor frame(0x23, 0x5f, 0xb4);
const QColor background_top(0xee, 0xf4, 0xfc);
const QColor background_bottom(0xd2, 0xe1, 0xf3);
const QColor panel_border(0x9d, 0xb6, 0xd6);
const QColor control_border(0xaa, 0xbe, 0xd6);
const QColor track(0xc8, 0xd4, 0xe3);
const QColor text(0x1d, 0x27, 0x33);
const QColor text_disabled(0x98, 0xa4, 0xb3);
const QColor header_text(0x3a, 0x4a, 0x5e);
const QColor selection(0xc9, 0xdf, 0xfa);
const QColor hover(0xe4, 0xef, 0xfc);
const QColor close_hover(0xe8, 0x3b, 0x3b);
}  // namespace colour

// Takes the colour by value, so the shared theme constants are never changed; alpha is on Qt's 0
// to 255 scale.
QColor with_alpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

// Saves the painter, applies the control's Alpha and turns anti-aliasing on.
class ControlScope {
public:
    // The new opacity multiplies the current one, so scopes nest: an outer opacity of 0.5 and an
    // alpha of 128 give about 0.25. The hints are set after save(), so restore() undoes them too.
    ControlScope(QPainter& p, int alpha) : p_(p) {
        p_.save();
        p_.setOpacity(p_.opacity() * opacity_of_alpha(alpha));
        p_.setRenderHint(QPainter::Antialiasing);
        p_.setRenderHint(QPainter::TextAntialiasing);
        p_.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    // Undoes the opacity, the hints and every pen, brush and font the painter set while the scope
    // lived.
    ~ControlScope() { p_.restore(); }
    // A copy would call restore() a second time and unbalance the painter's save stack.
    ControlScope(const ControlScope&) = delete;
    ControlScope& operator=(const ControlScope&) = delete;

private:
    QPainter& p_;
};

}  // namespace

// An upper bound on how many characters can fit in a width: two per pixel plus 16, with a negative
// width taken as 0. A width of 100 gives 216, and a negative width gives 16.
int most_chars_shown(int width) { return 2 * std::max(0, width) + 16; }

namespace {

// Device pixels per logical pixel of the painter's device (2 on a high-density screen):
// pictures are scaled for the device so they stay sharp.
qreal ratio_of(const QPainter& p) { return p.device() ? p.device()->devicePixelRatioF() : 1.0; }

// Each side is rounded on its own: 101 x 50 at a ratio of 1.5 gives 152 x 75, because qRound
// rounds 151.5 up.
QSize device_size(const QSize& size, qreal ratio) {
    return QSize(qRound(size.width() * ratio), qRound(size.height() * ratio));
}

// A rectangle's outline drawn on whole pixels: half a pixel inside its edges.
QRectF crisp(const QRect& r) { return QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5); }

// Text in the pen's colour. Below full opacity the opacity goes into the pen's alpha:
// Qt's raster engine draws text some 40 times slower under a painter opacity.
// The text shown for a caption in a width: eliding shapes the whole text, and the same
// captions come back at every repaint (the labels around the changing one, the window's
// title, the list's cells), so the last ones are kept. Painting happens on the window
// thread only.
QString elided(const QFont& font, const QString& text, int width) {
    // Keyed by width, font and the caption cut to most_chars_shown(width) characters, so captions
    // that share that prefix share one entry.
    static std::map<std::tuple<int, QFont, QString>, QString> made;
    // Only as much as can show is measured: eliding a whole long caption costs its length.
    const qsizetype most = most_chars_shown(width);
    // With a width of 100 a 1000-character caption is keyed, and elided, by its first 216
    // characters only.
    auto key = std::make_tuple(width, font, text.size() > most ? text.left(most) : text);
    if (auto found = made.find(key); found != made.end()) return found->second;
    // When full, the whole cache is dropped rather than evicting one entry: this bounds memory at
    // 128 strings with no bookkeeping.
    if (made.size() >= 128) made.clear();
    // The elided text is worked out from the cut text held in the key, before the key is moved
    // into the map on the next line.
    QString shown = QFontMetrics(font).elidedText(std::get<2>(key), Qt::ElideRight, std::max(0, width));
    return made.emplace(std::move(key), std::move(shown)).first->second;
}

void draw_elided(QPainter& p, const QRect& r, const QString& text, Qt::Alignment alignment) {
    const QString shown = elided(p.font(), text, r.width());
    const qreal opacity = p.opacity();
    const QPen pen = p.pen();
    // At an opacity of 0.5 a pen of alpha 255 becomes alpha of about 128 while the painter runs at
    // 1.0, which gives the same look on the slow path's terms.
    if (opacity < 1.0) {
        QColor colour = pen.color();
        colour.setAlphaF(colour.alphaF() * opacity);
        p.setPen(colour);
        p.setOpacity(1.0);
    }
    // TextSingleLine makes line breaks in the caption show as spaces, so a caption never wraps out
    // of its rectangle.
    p.drawText(r, static_cast<int>(alignment) | Qt::TextSingleLine, shown);
    // Opacity and pen are put back here because callers may keep drawing with them inside the same
    // scope.
    p.setOpacity(opacity);
    p.setPen(pen);
}

// Large anti-aliased panels are drawn once per size into an image and then copied.
// `kind` tells the drawings apart; `draw` paints into a rectangle at (0, 0).
QImage cached_drawing(int kind, const QSize& size, qreal ratio, void (*draw)(QPainter&, const QRect&)) {
    // Key: the drawing's kind, its device size and the ratio in hundredths. The ratio is part of
    // the key because two ratios can yield the same pixel size for different logical sizes.
    static std::map<std::tuple<int, int, int, int>, QImage> made;
    const QSize pixels = device_size(size, ratio);
    // A ratio of 1.25 is stored as 125, so nearly equal floating-point ratios map to one key.
    const auto key = std::make_tuple(kind, pixels.width(), pixels.height(), qRound(ratio * 100));
    if (auto found = made.find(key); found != made.end()) return found->second;
    // Up to 32 images are kept; beyond that the whole cache is dropped and refilled.
    if (made.size() >= 32) made.clear();
    // A transparent, premultiplied image, so the pixels outside the rounded corners show whatever
    // lies under the panel when it is copied.
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the drawing works in logical coordinates and drawImage places the result
    // at its logical size.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter into(&image);
    into.setRenderHint(QPainter::Antialiasing);
    // The draw function receives the logical size, not the pixel size.
    draw(into, QRect(QPoint(0, 0), size));
    // Painting ends before the image is stored, so the stored copy holds the finished drawing.
    into.end();
    return made.emplace(key, image).first->second;
}

// A picture's place centred in r at the given size (0 keeps the picture's own), on
// whole pixels so that it is copied, not resampled.
QRect centred(const QRect& r, const QImage& picture, int width, int height) {
    // A width or height of 0 or below keeps the picture's own size on that side.
    const int w = width > 0 ? width : picture.width();
    const int h = height > 0 ? height : picture.height();
    // Integer halves, so with odd space the extra pixel falls right or below. For r = (10, 10, 40,
    // 30) and a 16 x 16 picture the result is (22, 17, 16, 16).
    return {r.x() + (r.width() - w) / 2, r.y() + (r.height() - h) / 2, w, h};
}

QImage scaled_for_device(const QImage& picture, const QSize& pixels, qreal ratio) {
    // An image already at the device size is used as is, with no resampling. IgnoreAspectRatio is
    // used because the caller has already chosen the target's shape.
    QImage scaled = picture.size() == pixels ? picture
                                             : picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The ratio makes drawImage place the image at its logical size while copying its device
    // pixels one to one.
    scaled.setDevicePixelRatio(ratio);
    return scaled;
}

// Small pictures (cell icons, button pictures) at the size they are drawn, made once
// per picture and size: smooth scaling at every paint costs more than the rest of a
// list row. Painting happens on the window thread only.
QImage scaled_picture(const QImage& picture, const QSize& size, qreal ratio) {
    const QSize pixels = device_size(size, ratio);
    // A picture already at this device size and ratio needs no work and no cache entry.
    if (picture.size() == pixels && picture.devicePixelRatio() == ratio) return picture;
    constexpr int kLargest = 256;
    // Pictures larger than 256 device pixels on a side are scaled at each call and never cached,
    // so a few large ones cannot fill the cache.
    if (pixels.width() > kLargest || pixels.height() > kLargest) return scaled_for_device(picture, pixels, ratio);
    static std::map<std::tuple<qint64, int, int>, QImage> made;
    // cacheKey() identifies the picture's data, and any change to that data gives it a new key, so
    // an edited picture gets a new entry.
    const auto key = std::make_tuple(picture.cacheKey(), pixels.width(), pixels.height());
    if (auto found = made.find(key); found != made.end()) return found->second;
    if (made.size() >= 256) made.clear();  // pictures come and go; keep the cache small
    return made.emplace(key, scaled_for_device(picture, pixels, ratio)).first->second;
}

void draw_picture(QPainter& p, const QRect& target, const QImage& picture) {
    // An empty target is skipped here, so scaled_picture never scales to a zero size.
    if (target.isEmpty()) return;
    // The picture is scaled to the target's device size and drawn at its top-left, so no further
    // scaling happens while painting.
    p.drawImage(target.topLeft(), scaled_picture(picture, target.size(), ratio_of(p)));
}

// The part of a picture that covers an area of another shape: centred, cropped.
QRect cover_source(const QSize& picture, const QSize& area) {
    // The larger of the two scales makes the picture cover the whole area. For a 400 x 300 picture
    // and a 200 x 200 area the scale is 0.667, the source is 300 x 300, and it starts at (50, 0).
    const qreal scale = std::max(qreal(area.width()) / picture.width(), qreal(area.height()) / picture.height());
    // Clamping keeps the source at least one pixel and never larger than the picture. The callers
    // pass a non-empty area and picture.
    const int w = std::clamp(qRound(area.width() / scale), 1, picture.width());
    const int h = std::clamp(qRound(area.height() / scale), 1, picture.height());
    return {(picture.width() - w) / 2, (picture.height() - h) / 2, w, h};
}

// The background picture scaled to cover the area. The last one is kept: a window
// repaints far more often than it changes size or picture.
QImage covering_picture(const QImage& picture, const QSize& area, qreal ratio) {
    // A cache of one entry: the picture's cacheKey, the device size and the scaled result.
    static qint64 last_key = 0;
    static QSize last_pixels;
    static QImage last;
    const QSize pixels = device_size(area, ratio);
    // Rebuilt when the picture or the device size changes, or on the first call, when last is
    // still null.
    if (picture.cacheKey() != last_key || pixels != last_pixels || last.isNull()) {
        // The centred crop is taken first and then scaled, so only the part that shows is
        // resampled. A picture already at the device size is used whole.
        last = scaled_for_device(picture.size() == pixels ? picture : picture.copy(cover_source(picture.size(), pixels)),
                                 pixels, ratio);
        last_key = picture.cacheKey();
        last_pixels = pixels;
    }
    return last;
}

void paint_caption_button_glyph(QPainter& p, const QRectF& r, bool close) {
    const QPointF c = r.center();
    QPen pen(Qt::white, 1.4);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    if (close) {
        // The cross spans 9 x 9 around the centre; the minimise bar below is 10 wide and sits half
        // a pixel below the centre.
        const qreal k = 4.5;
        p.drawLine(QPointF(c.x() - k, c.y() - k), QPointF(c.x() + k, c.y() + k));
        p.drawLine(QPointF(c.x() - k, c.y() + k), QPointF(c.x() + k, c.y() - k));
    } else {
        p.drawLine(QPointF(c.x() - 5, c.y() + 0.5), QPointF(c.x() + 5, c.y() + 0.5));
    }
}

void paint_caption_button(QPainter& p, const QRect& r, ButtonState state, bool close) {
    QColor fill;
    // Normal and Disabled leave fill as an invalid QColor, so nothing is filled and the caption's
    // gradient shows through the button.
    if (close && state == ButtonState::Hover) fill = colour::close_hover;
    else if (close && state == ButtonState::Pressed) fill = colour::close_hover.darker(120);
    else if (state == ButtonState::Hover) fill = QColor(255, 255, 255, 46);
    else if (state == ButtonState::Pressed) fill = QColor(0, 0, 0, 40);
    if (fill.isValid()) p.fillRect(r, fill);
    paint_caption_button_glyph(p, QRectF(r), close);
}

// A small white note before the title.
void paint_caption_icon(QPainter& p, const QPointF& at) {
    // A translucent white disc with a note over it. The note is built from three subpaths: an
    // elliptical head, a rectangular stem and a flag made of two curves.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawEllipse(at, 9, 9);
    p.setBrush(Qt::white);
    QPainterPath note;
    note.addEllipse(QPointF(at.x() - 2.2, at.y() + 3.2), 2.6, 2.0);
    note.addRect(QRectF(at.x() - 0.1, at.y() - 5.2, 1.3, 8.6));
    note.moveTo(at.x() + 1.2, at.y() - 5.2);
    note.cubicTo(at.x() + 2.6, at.y() - 3.2, at.x() + 5.2, at.y() - 2.8, at.x() + 4.2, at.y() + 0.4);
    note.cubicTo(at.x() + 4.0, at.y() - 1.6, at.x() + 2.8, at.y() - 2.3, at.x() + 1.2, at.y() - 2.6);
    note.closeSubpath();
    // QPainterPath fills odd-even by default, which would punch holes where the stem overlaps the
    // head and flag; winding fill draws them as one shape.
    note.setFillRule(Qt::WindingFill);
    p.drawPath(note);
}

// Maps a value to the x of the thumb's centre. The track runs from one thumb radius inside r's
// left edge to one radius inside its right edge, so the thumb never leaves r. With a range of 0 to
// 100, a value of 25 lands a quarter of the way along.
qreal slider_x_of(const QRect& r, const SliderValues& v, int value) {
    const qreal radius = kSliderThumbDiameter / 2.0;
    // The span is clamped to 0, so an r narrower than the thumb puts every value at one x.
    const qreal left = r.left() + radius, span = std::max<qreal>(0, r.width() - 2 * radius);
    // An empty or inverted range puts every value at the track's start.
    if (v.maximum <= v.minimum) return left;
    const int clamped = std::clamp(value, v.minimum, v.maximum);
    return left + span * (qreal(clamped) - v.minimum) / (qreal(v.maximum) - v.minimum);
}

}  // namespace

// Clamps to 0..255 and scales to 0..1: 128 gives about 0.502, 300 gives 1.0 and -5 gives 0.
qreal opacity_of_alpha(int alpha) { return std::clamp(alpha, 0, 255) / 255.0; }

// Red is taken from the lowest byte, green from the next and blue from the third; the top byte is
// ignored. So 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
QColor colour_of_value(int value) {
    const auto v = static_cast<unsigned>(value);
    return QColor(v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff);
}

// --- the window -----------------------------------------------------------------------

QRect caption_rect(const QRect& window) {
    // One pixel inside the window's left, top and right border and kCaptionHeight tall: a window
    // at (0, 0, 400, 300) gives a caption 398 wide starting at (1, 1).
    return QRect(window.left() + 1, window.top() + 1, window.width() - 2, kCaptionHeight);
}

QRect client_rect(const QRect& window) {
    const QRect c = caption_rect(window);
    // Starts on the row under the caption and stops one row above the window's bottom border. For
    // a window with bottom 299 the client's bottom is 298.
    return QRect(c.left(), c.bottom() + 1, c.width(), window.bottom() - c.bottom() - 1);
}

QRect close_button_rect(const QRect& window) {
    const QRect c = caption_rect(window);
    // Flush with the caption's right edge and as tall as the caption.
    return QRect(c.right() + 1 - kCaptionButtonWidth, c.top(), kCaptionButtonWidth, c.height());
}

QRect minimise_button_rect(const QRect& window) {
    // Sits directly to the left of the close button, with no gap.
    return close_button_rect(window).translated(-kCaptionButtonWidth, 0);
}

namespace {

void draw_default_background(QPainter& p, const QRect& area) {
    // The painter here is a fresh one on an image, so it needs its own hint.
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient base(area.topLeft(), area.bottomLeft());
    base.setColorAt(0, colour::background_top);
    base.setColorAt(1, colour::background_bottom);
    // The base gradient covers every pixel of the area; this is what lets paint_default_background
    // leave its new image unfilled.
    p.fillRect(area, base);
    // Two soft glows give the plain gradient some depth.
    const qreal size = std::max(area.width(), area.height());
    // A white glow near the top right and a blue tint near the bottom left, each sized from the
    // area's larger side, so they scale with the window.
    QRadialGradient glow(area.left() + area.width() * 0.85, area.top() + area.height() * 0.12, size * 0.55);
    glow.setColorAt(0, QColor(255, 255, 255, 170));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(area, glow);
    QRadialGradient tint(area.left() + area.width() * 0.1, area.bottom() - area.height() * 0.05, size * 0.6);
    tint.setColorAt(0, QColor(0x8f, 0xc4, 0xf0, 90));
    tint.setColorAt(1, QColor(0x8f, 0xc4, 0xf0, 0));
    p.fillRect(area, tint);
    // A faint diagonal weave.
    p.setPen(QPen(QColor(255, 255, 255, 38), 1));
    // Lines run every 7 pixels and rise to the right at 45 degrees. Starting at minus the height
    // lets lines that begin left of the area still cross its lower-left corner.
    for (int d = -area.height(); d < area.width(); d += 7)
        p.drawLine(QPointF(area.left() + d, area.bottom() + 1), QPointF(area.left() + d + area.height(), area.top()));
}

}  // namespace

void paint_default_background(QPainter& p, const QRect& area) {
    // An empty area would make a null image; nothing is drawn.
    if (area.isEmpty()) return;
    // Drawn once per size and then copied: the gradients cost more than a copy.
    static QImage last;
    const qreal ratio = ratio_of(p);
    // A single entry: the image is redrawn whenever the device size or the ratio changes, so
    // alternating between two sizes redraws every time.
    if (last.size() != device_size(area.size(), ratio) || last.devicePixelRatio() != ratio) {
        last = QImage(device_size(area.size(), ratio), QImage::Format_ARGB32_Premultiplied);
        last.setDevicePixelRatio(ratio);
        // This painter ends when the block closes, before the image is drawn into p.
        QPainter into(&last);
        draw_default_background(into, QRect(QPoint(0, 0), area.size()));
    }
    p.drawImage(area.topLeft(), last);
}

void paint_window_background(QPainter& p, const QRect& area, const QImage& picture, int plain_background) {
    // A plain_background of 0, a null picture or an empty area all fall back to the default
    // background; the empty-area check also keeps cover_source from dividing by zero.
    if (plain_background == 0 || picture.isNull() || area.isEmpty()) {
        paint_default_background(p, area);
        return;
    }
    // An alpha of 255 leaves the opacity as it was; the scope is here for the smooth-scaling hints
    // and to restore them.
    ControlScope scope(p, 255);
    p.drawImage(area.topLeft(), covering_picture(picture, area.size(), ratio_of(p)));
}

namespace {

// `minimise` absent: a box with the close button only; its title may use that room.
// With a region, only the parts it reaches are drawn: a repaint of a control in the
// client area then costs no caption (its title is shaped text).
void paint_frame(QPainter& p, const QRect& window, const QString& title, const ButtonState* minimise,
                 ButtonState close, const QRegion* region) {
    const QRect caption = caption_rect(window);
    // Everything from the window's top down to the caption's bottom, border columns included. The
    // caption is drawn only when the region touches this strip.
    const QRect above_client(window.left(), window.top(), window.width(), caption.bottom() + 1 - window.top());
    const bool with_caption = !region || region->intersects(above_client);
    // When the caption is not needed and the region misses the left, right and bottom border
    // lines, nothing is drawn. The top border lies inside above_client and is covered by the first
    // test.
    if (!with_caption && !region->intersects(QRect(window.left(), window.top(), 1, window.height())) &&
        !region->intersects(QRect(window.right(), window.top(), 1, window.height())) &&
        !region->intersects(QRect(window.left(), window.bottom(), window.width(), 1)))
        return;  // nothing of the frame lies in the region
    ControlScope scope(p, 255);
    if (with_caption) {
        QLinearGradient bar(caption.topLeft(), caption.bottomLeft());
        bar.setColorAt(0, colour::caption_top);
        bar.setColorAt(1, colour::caption_bottom);
        p.fillRect(caption, bar);
        // A light line on the caption's top row and a dark one on its bottom row give the bar an
        // edge.
        p.fillRect(QRect(caption.left(), caption.top(), caption.width(), 1), QColor(255, 255, 255, 60));
        p.fillRect(QRect(caption.left(), caption.bottom(), caption.width(), 1), QColor(0, 0, 0, 40));

        // The icon's centre is 17 pixels in from the caption's left edge; the title then starts 32
        // pixels in, after the icon.
        paint_caption_icon(p, QPointF(caption.left() + 17, caption.center().y() + 0.5));
        p.setFont(skin_font(13));
        p.setPen(Qt::white);
        // Without a minimise button the title may run up to the close button.
        const int buttons_left = (minimise ? minimise_button_rect(window) : close_button_rect(window)).left();
        // The width is (buttons_left - 4) - (caption.left + 32): the title stops 4 pixels short of
        // the first button.
        const QRect text_area(caption.left() + 32, caption.top(), buttons_left - caption.left() - 36,
                              caption.height());
        draw_elided(p, text_area, title, Qt::AlignLeft | Qt::AlignVCenter);

        if (minimise) paint_caption_button(p, minimise_button_rect(window), *minimise, false);
        paint_caption_button(p, close_button_rect(window), close, true);
    }

    // Drawn without anti-aliasing so the one-pixel outline lands on whole pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(colour::frame);
    p.setBrush(Qt::NoBrush);
    // drawRect of a QRect with a one-pixel pen covers one pixel more in width and height, hence
    // the -1 adjustment: the outline falls on the window's outermost ring of pixels.
    p.drawRect(window.adjusted(0, 0, -1, -1));
}

}  // namespace

void paint_window_frame(QPainter& p, const QRect& window, const QString& title, ButtonState minimise,
                        ButtonState close, const QRegion* region) {
    // minimise is passed by address so paint_frame draws the minimise button and stops the title
    // before it.
    paint_frame(p, window, title, &minimise, close, region);
}

void paint_dialog_frame(QPainter& p, const QRect& window, const QString& title, ButtonState close) {
    // A dialog has no minimise button and no region, so its whole frame is drawn at every call.
    paint_frame(p, window, title, nullptr, close, nullptr);
}

// --- the message box --------------------------------------------------------------

namespace {

QTextOption message_option() {
    QTextOption option(Qt::AlignHCenter | Qt::AlignVCenter);
    // Wraps at word boundaries, and breaks inside a word only when that word is wider than the
    // line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

}  // namespace

QSize message_text_size(const QString& text, int max_width) {
    // A 1 x 1 scratch image gives a painter to measure with, so no widget is needed. The font and
    // option match paint_message_text, so the measured size matches what is drawn.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&scratch);
    p.setFont(skin_font());
    // The height of 1e6 leaves only the width as a limit, and the width is at least 1.
    const QRectF bound = p.boundingRect(QRectF(0, 0, std::max(1, max_width), 1e6), text, message_option());
    // Rounded up, so a fractional size never clips the last pixel row or column.
    return QSize(qCeil(bound.width()), qCeil(bound.height()));
}

void paint_message_text(QPainter& p, const QRect& r, const QString& text) {
    ControlScope scope(p, 255);
    p.setFont(skin_font());
    p.setPen(colour::text);
    // Drawn unelided, with the same wrapping option, so it fills the size message_text_size
    // measured.
    p.drawText(QRectF(r), text, message_option());
}

// --- simple controls --------------------------------------------------------------

void paint_push_button(QPainter& p, const QRect& r, const QString& caption, ButtonState state, int alpha) {
    ControlScope scope(p, alpha);
    const QRectF box = crisp(r);
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    QColor border = colour::control_border;
    // Each state picks its gradient and border. Normal keeps the default control_border.
    switch (state) {
    case ButtonState::Hover:
        fill.setColorAt(0, QColor(0xff, 0xff, 0xff));
        fill.setColorAt(1, QColor(0xe6, 0xf0, 0xfc));
        border = colour::accent;
        break;
    case ButtonState::Pressed:
        fill.setColorAt(0, QColor(0xd3, 0xe3, 0xf7));
        fill.setColorAt(1, QColor(0xe2, 0xec, 0xf9));
        border = colour::accent_dark;
        break;
    case ButtonState::Disabled:
        fill.setColorAt(0, QColor(0xf3, 0xf5, 0xf8));
        fill.setColorAt(1, QColor(0xec, 0xef, 0xf3));
        border = QColor(0xcc, 0xd4, 0xde);
        break;
    case ButtonState::Normal:
        fill.setColorAt(0, QColor(0xff, 0xff, 0xff));
        fill.setColorAt(1, QColor(0xec, 0xf2, 0xf9));
        break;
    }
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, 4, 4);
    // The white highlight sits one pixel below the top edge and 4 pixels in from each side, inside
    // the corner radius of 4. Pressed and Disabled buttons have none, so they look flat.
    if (state != ButtonState::Pressed && state != ButtonState::Disabled) {
        p.setPen(QPen(QColor(255, 255, 255, 200), 1));
        p.drawLine(QPointF(box.left() + 4, box.top() + 1), QPointF(box.right() - 4, box.top() + 1));
    }
    p.setFont(skin_font());
    p.setPen(state == ButtonState::Disabled ? colour::text_disabled : colour::text);
    // The caption is inset 4 pixels from each side and moves one pixel down while pressed,
    // matching the pressed look.
    const QRect text_area = r.adjusted(4, 0, -4, 0).translated(0, state == ButtonState::Pressed ? 1 : 0);
    draw_elided(p, text_area, caption, Qt::AlignCenter);
}

void paint_label(QPainter& p, const QRect& r, const QString& caption, const QColor& text_colour, int alpha,
                 Qt::Alignment alignment) {
    ControlScope scope(p, alpha);
    p.setFont(skin_font());
    p.setPen(text_colour);
    draw_elided(p, r, caption, alignment);
}

void paint_check_box(QPainter& p, const QRect& r, const QString& caption, bool checked, ButtonState state,
                     int alpha) {
    ControlScope scope(p, alpha);
    // The box is 14 pixels, or the row's height if that is smaller, and is centred vertically.
    const int side = std::min(14, r.height());
    const QRectF box = crisp(QRect(r.left(), r.top() + (r.height() - side) / 2, side, side));
    const bool disabled = state == ButtonState::Disabled;
    if (checked) {
        QLinearGradient fill(box.topLeft(), box.bottomLeft());
        // Hover lightens the checked fill more (112 against 104); a disabled box uses the track
        // grey throughout.
        const QColor top = disabled ? colour::track : colour::accent.lighter(state == ButtonState::Hover ? 112 : 104);
        fill.setColorAt(0, top);
        fill.setColorAt(1, disabled ? colour::track : colour::accent_dark);
        p.setPen(QPen(disabled ? colour::track.darker(110) : colour::accent_dark, 1));
        p.setBrush(fill);
    } else {
        p.setPen(QPen(state == ButtonState::Hover || state == ButtonState::Pressed ? colour::accent
                                                                                   : colour::control_border,
                      1));
        // An unchecked box takes the hover tint while pressed, and is white otherwise.
        p.setBrush(state == ButtonState::Pressed ? colour::hover : QColor(Qt::white));
    }
    p.drawRoundedRect(box, 3, 3);
    if (checked) {
        QPen tick(Qt::white, 1.8);
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        p.setPen(tick);
        p.setBrush(Qt::NoBrush);
        const QPointF o = box.topLeft();
        // The tick is laid out on a 13-unit grid. A 14-pixel box, after crisp's half-pixel insets,
        // is 13 wide, so s is 1.
        const qreal s = box.width() / 13.0;
        QPainterPath path(o + QPointF(3.2 * s, 6.8 * s));
        path.lineTo(o + QPointF(5.6 * s, 9.2 * s));
        path.lineTo(o + QPointF(10.0 * s, 4.0 * s));
        p.drawPath(path);
    }
    p.setFont(skin_font());
    p.setPen(disabled ? colour::text_disabled : colour::text);
    // The caption starts 6 pixels after the box.
    draw_elided(p, r.adjusted(side + 6, 0, 0, 0), caption, Qt::AlignLeft | Qt::AlignVCenter);
}

namespace {

// Kinds for cached_drawing's key, so a group box and a list panel of the same size never share an
// image.
enum PanelKind { kGroupBoxPanel, kListPanel };

// `area` is the panel with two more pixels below it for the shadow.
void draw_group_box_panel(QPainter& p, const QRect& area) {
    // The last two rows are left for the shadow.
    const QRectF panel = crisp(area.adjusted(0, 0, 0, -2));
    // A soft shadow line under the panel, then the frosted body.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1d, 0x4f, 0x8c, 22));
    // The shadow is the panel's own shape moved 1.5 pixels down; only its lower edge shows below
    // the body.
    p.drawRoundedRect(panel.translated(0, 1.5), 8, 8);
    QLinearGradient body(panel.topLeft(), panel.bottomLeft());
    body.setColorAt(0, QColor(255, 255, 255, 215));
    body.setColorAt(1, QColor(248, 251, 255, 190));
    p.setBrush(body);
    p.setPen(QPen(with_alpha(colour::panel_border, 170), 1));
    p.drawRoundedRect(panel, 8, 8);
    p.setPen(QPen(QColor(255, 255, 255, 230), 1));
    p.setBrush(Qt::NoBrush);
    // A white inner line one pixel inside the border, with the radius reduced by one so the two
    // lines stay parallel.
    p.drawRoundedRect(panel.adjusted(1, 1, -1, -1), 7, 7);
}

void draw_list_panel(QPainter& p, const QRect& area) {
    p.setPen(QPen(with_alpha(colour::panel_border, 200), 1));
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawRoundedRect(crisp(area), 4, 4);
}

}  // namespace

void paint_group_box(QPainter& p, const QRect& r, const QString& title, int alpha) {
    // An empty rectangle would make a zero-size cached image; nothing is drawn.
    if (r.isEmpty()) return;
    ControlScope scope(p, alpha);
    // The image is two pixels taller than r, so the shadow falls just below the box.
    p.drawImage(r.topLeft(), cached_drawing(kGroupBoxPanel, r.size() + QSize(0, 2), ratio_of(p), draw_group_box_panel));
    if (!title.isEmpty()) {
        p.setFont(skin_font(12, true));
        p.setPen(colour::accent_dark);
        // The title sits in an 18-pixel strip 4 pixels below the top, 10 pixels in from each side.
        draw_elided(p, QRect(r.left() + 10, r.top() + 4, r.width() - 20, 18), title, Qt::AlignLeft | Qt::AlignVCenter);
    }
}

namespace {

// A round picture button: a soft accent halo under the pointer, pressed a pixel down.
// `radius` is the halo's size; `pressed_glow` is its strength while pressed.
void draw_pressable_picture(QPainter& p, QRect target, qreal radius, const QImage& picture, ButtonState state,
                            int pressed_glow) {
    if (state == ButtonState::Hover || state == ButtonState::Pressed) {
        const QPointF centre = QRectF(target).center();
        QRadialGradient halo(centre, radius);
        // The halo holds its colour out to 60 percent of the radius and then fades to nothing at
        // the edge. Hover uses an alpha of 75; pressed uses the caller's pressed_glow.
        halo.setColorAt(0.6, with_alpha(colour::accent, state == ButtonState::Pressed ? pressed_glow : 75));
        halo.setColorAt(1, with_alpha(colour::accent, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(centre, radius, radius);
    }
    // Shrunk by a pixel on each side and moved down one, so the picture looks pushed; this size
    // gets its own entry in scaled_picture's cache.
    if (state == ButtonState::Pressed) target = target.adjusted(1, 1, -1, -1).translated(0, 1);
    // Dims to 45 percent of the current opacity; the caller's ControlScope restores it afterwards.
    if (state == ButtonState::Disabled) p.setOpacity(p.opacity() * 0.45);
    draw_picture(p, target, picture);
}

}  // namespace

void paint_picture_button(QPainter& p, const QRect& r, const QImage& picture, ButtonState state, int alpha) {
    if (picture.isNull()) return;
    ControlScope scope(p, alpha);
    // The halo reaches 2 pixels past half the button's smaller side, and glows at 90 while
    // pressed.
    draw_pressable_picture(p, r, std::min(r.width(), r.height()) / 2.0 + 2, picture, state, 90);
}

// --- slider bar -------------------------------------------------------------------

QRect slider_thumb_rect(const QRect& r, const SliderValues& v) {
    // The thumb is centred on the position's x; that x is rounded, so the thumb lands on whole
    // pixels.
    const qreal x = slider_x_of(r, v, v.position);
    const int d = kSliderThumbDiameter;
    // It is also centred vertically in r.
    return QRect(qRound(x - d / 2.0), r.top() + (r.height() - d) / 2, d, d);
}

// Reverses slider_x_of: an x at the track's start gives the minimum, one at its end gives the
// maximum, and x outside the track is clamped. With a range of 0 to 100, an x halfway along gives
// 50.
int slider_value_at(const QRect& r, const SliderValues& v, int x) {
    if (v.maximum <= v.minimum) return v.minimum;
    const qreal radius = kSliderThumbDiameter / 2.0;
    const qreal span = r.width() - 2 * radius;
    // A track no wider than the thumb gives the minimum, and this test is also what keeps span
    // from being used as a divisor.
    if (span <= 0) return v.minimum;
    const qreal t = std::clamp((x - (r.left() + radius)) / span, 0.0, 1.0);
    // lround rounds halves away from zero, so a value exactly between two steps takes the higher
    // one.
    return v.minimum + static_cast<int>(std::lround(t * (qreal(v.maximum) - v.minimum)));
}

void paint_slider(QPainter& p, const QRect& r, const SliderValues& v, ButtonState thumb_state, int alpha) {
    ControlScope scope(p, alpha);
    const qreal track_height = 4;
    const qreal cy = r.top() + r.height() / 2.0;
    // Every bar is 4 pixels tall, centred on r's middle row, and spans x0 to x1.
    auto span = [&](qreal x0, qreal x1) { return QRectF(x0, cy - track_height / 2, x1 - x0, track_height); };
    // The grey track runs between the thumb centres at the minimum and the maximum, not to r's
    // edges, so the thumb's round ends cover its ends.
    const qreal left = slider_x_of(r, v, v.minimum), right = slider_x_of(r, v, v.maximum);
    p.setPen(Qt::NoPen);
    p.setBrush(colour::track);
    p.drawRoundedRect(span(left, right), 2, 2);

    // Minimum to Position is the filled part; the band from BandStart to BandEnd shows
    // paler wherever it is not filled. The player keeps BandStart at or below
    // Position, so the part from BandStart to Position is always drawn filled.
    const bool disabled = thumb_state == ButtonState::Disabled;
    const qreal thumb = slider_x_of(r, v, v.position);
    const qreal band_start = slider_x_of(r, v, v.band_start), band_end = slider_x_of(r, v, v.band_end);
    // The band starts at the thumb or at band_start, whichever is later, so it never paints over
    // the filled part.
    if (band_end > std::max(thumb, band_start)) {
        p.setBrush(disabled ? QColor(0xd9, 0xe1, 0xeb) : colour::accent_pale);
        p.drawRoundedRect(span(std::max(thumb, band_start), band_end), 2, 2);
    }
    // At the minimum the filled part would have no width, so it is skipped.
    if (thumb > left) {
        QLinearGradient fill(left, 0, thumb, 0);
        fill.setColorAt(0, disabled ? QColor(0xa3, 0xb3, 0xc6) : colour::accent.lighter(118));
        fill.setColorAt(1, disabled ? QColor(0xa3, 0xb3, 0xc6) : colour::accent);
        p.setBrush(fill);
        p.drawRoundedRect(span(left, thumb), 2, 2);
    }

    // Inset half a pixel so the 1.2-pixel outline stays inside the thumb's rectangle.
    const QRectF knob = QRectF(slider_thumb_rect(r, v)).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(QColor(0x10, 0x3a, 0x70, 40));
    // A faint shadow one pixel below, drawn before the knob so the knob covers all of it but its
    // lower edge.
    p.drawEllipse(knob.translated(0, 1));
    const bool active = thumb_state == ButtonState::Hover || thumb_state == ButtonState::Pressed;
    p.setPen(QPen(thumb_state == ButtonState::Disabled ? colour::track.darker(115)
                  : active                             ? colour::accent_dark
                                                       : colour::accent,
                  1.2));
    // The radial fill's centre is 2 pixels above the knob's centre, giving a light from above.
    QRadialGradient knob_fill(knob.center() - QPointF(0, 2), knob.width() * 0.7);
    knob_fill.setColorAt(0, Qt::white);
    knob_fill.setColorAt(1, QColor(0xe9, 0xf1, 0xfb));
    p.setBrush(knob_fill);
    p.drawEllipse(knob);
    // A dot at the centre marks a hovered or pressed thumb, darker while pressed.
    if (active) {
        p.setPen(Qt::NoPen);
        p.setBrush(thumb_state == ButtonState::Pressed ? colour::accent_dark : colour::accent);
        p.drawEllipse(knob.center(), 2.5, 2.5);
    }
}

// --- list -------------------------------------------------------------------------

void paint_list_frame(QPainter& p, const QRect& r, int alpha) {
    // Skipped when empty, like the group box, so no zero-size image is cached.
    if (r.isEmpty()) return;
    ControlScope scope(p, alpha);
    // Unlike the group box, the list panel has no shadow, so its image is exactly r's size.
    p.drawImage(r.topLeft(), cached_drawing(kListPanel, r.size(), ratio_of(p), draw_list_panel));
}

void paint_header_cell(QPainter& p, const QRect& r, const QString& title, ButtonState state,
                       Qt::Alignment alignment) {
    ControlScope scope(p, 255);
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    // Hover lightens the top colour; pressed and hover each darken the bottom colour differently.
    fill.setColorAt(0, state == ButtonState::Hover ? QColor(0xfb, 0xfd, 0xff) : QColor(0xf8, 0xfb, 0xfe));
    fill.setColorAt(1, state == ButtonState::Pressed ? QColor(0xd8, 0xe6, 0xf6)
                       : state == ButtonState::Hover ? QColor(0xe8, 0xf1, 0xfc)
                                                     : QColor(0xe7, 0xee, 0xf7));
    p.fillRect(r, fill);
    // A rule on the bottom row and a separator on the right column, the separator stopping 5
    // pixels short of the top and the bottom.
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), QColor(0xbf, 0xcf, 0xe2));
    p.fillRect(QRect(r.right(), r.top() + 5, 1, r.height() - 10), QColor(0xcc, 0xd9, 0xe8));
    p.setFont(skin_font());
    p.setPen(colour::header_text);
    // A narrow column (an icon or a button) centres its title in the whole cell.
    if (r.width() < 40) draw_elided(p, r.adjusted(1, 0, -1, 0), title, Qt::AlignCenter);
    else draw_elided(p, r.adjusted(6, 0, -5, 0), title, alignment);
}

void paint_row_background(QPainter& p, const QRect& r, int row, bool selected, bool hover) {
    ControlScope scope(p, 255);
    // A selected row gets a gradient and a 3-pixel accent bar on its left. A hovered row gets a
    // flat tint. Other even rows are striped, and odd rows are left clear so the background shows.
    if (selected) {
        QLinearGradient fill(r.topLeft(), r.bottomLeft());
        fill.setColorAt(0, colour::selection.lighter(104));
        fill.setColorAt(1, colour::selection);
        p.fillRect(r, fill);
        p.fillRect(QRect(r.left(), r.top(), 3, r.height()), colour::accent);
    } else if (hover) {
        p.fillRect(r, colour::hover);
    } else if (row % 2 == 0) {
        p.fillRect(r, QColor(0xf2, 0xf6, 0xfb, 170));
    }
    // Every row gets the separator line on its bottom row, whatever its state.
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), QColor(0xdd, 0xe6, 0xf0, 160));
}

void paint_text_cell(QPainter& p, const QRect& r, const QString& text, bool selected, Qt::Alignment alignment) {
    ControlScope scope(p, 255);
    p.setFont(skin_font());
    // Selected text uses a darkened accent colour so it reads on the selection fill.
    p.setPen(selected ? colour::accent_dark.darker(130) : colour::text);
    // Inset 6 pixels on the left and 4 on the right, which keeps the text clear of the selection
    // bar.
    draw_elided(p, r.adjusted(6, 0, -4, 0), text, alignment);
}

void paint_image_cell(QPainter& p, const QRect& r, const QImage& picture, int image_width, int image_height) {
    if (picture.isNull()) return;
    ControlScope scope(p, 255);
    // A null picture was already skipped; the picture is drawn at the requested size, or at its
    // own size when a size is 0, centred in the cell.
    draw_picture(p, centred(r, picture, image_width, image_height), picture);
}

void paint_button_cell(QPainter& p, const QRect& r, const QImage& picture, int image_width, int image_height,
                       ButtonState state) {
    if (picture.isNull()) return;
    ControlScope scope(p, 255);
    const QRect target = centred(r, picture, image_width, image_height);
    // The halo reaches 2 pixels past half the picture's larger side. Pressed uses a glow of 75,
    // the same strength as hover.
    draw_pressable_picture(p, target, std::max(target.width(), target.height()) / 2.0 + 2, picture, state, 75);
}

}  // namespace mf::qt::skin
