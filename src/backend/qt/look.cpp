/*
 * Paints each control's face with fixed skin colours: caption bar and buttons, window background,
 * labels, buttons, picture buttons, sliders, check boxes, group boxes and list parts. The painters
 * set their own pens, brushes and render hints, and leave opacity to the caller.
 * slider_position_at and slider_thumb_x share the track's inner span (the rect minus slider_margin
 * on each side), so a click maps to the same value that paint_slider puts the thumb at.
 */
#include "backend/qt/look.h"

#include "backend/qt/picture.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace mf::qt::look {
namespace {

// The accent colour fills buttons, checked boxes, the slider's first band and the thumb's outline.
const QColor accent(0x3a, 0x8e, 0xe6);
const QColor text_light(0xf2, 0xf4, 0xf8);
// A translucent dark fill (alpha 150) shared by group boxes and list backgrounds.
const QColor panel(0x10, 0x18, 0x28, 150);

}  // namespace

// The buttons are centred vertically and sit from the right: Close ends 6 px from the edge,
// Minimise 4 px to its left. Example: width 400 gives top 4, Close at x 372 to 394, Minimise at x
// 346 to 368.
QRect caption_button_rect(int frame_width, CaptionButton which) {
    int top = (caption_height - caption_button_size) / 2;
    int right = frame_width - 6;
    if (which == CaptionButton::Minimise) right -= caption_button_size + 4;
    return QRect(right - caption_button_size, top, caption_button_size, caption_button_size);
}

QImage picture_from_bytes(const Bytes& bytes) {
    return decode_picture(bytes);
}

void paint_caption_bar(QPainter& p, const QRect& bar, const QString& caption, CaptionButton hovered,
                       CaptionButton pressed) {
    QLinearGradient g(bar.topLeft(), bar.bottomLeft());
    g.setColorAt(0, QColor(0x26, 0x3a, 0x5c));
    g.setColorAt(1, QColor(0x1a, 0x28, 0x44));
    p.fillRect(bar, g);
    p.setPen(text_light);
    // The text stops 70 px short of the right edge, which leaves room for the two 22 px buttons
    // and their gaps (54 px).
    p.drawText(bar.adjusted(12, 0, -70, 0), Qt::AlignVCenter | Qt::AlignLeft, caption);
    p.setRenderHint(QPainter::Antialiasing);
    for (CaptionButton b : {CaptionButton::Minimise, CaptionButton::Close}) {
        QRectF r = caption_button_rect(bar.width(), b);
        if (b == pressed || b == hovered) {
            QColor back = b == CaptionButton::Close ? QColor(0xd9, 0x45, 0x45) : QColor(255, 255, 255, 60);
            // Pressed darkens the hover colour, so a pressed button is drawn darker than a hovered
            // one.
            if (b == pressed) back = back.darker(130);
            p.setPen(Qt::NoPen);
            p.setBrush(back);
            p.drawRoundedRect(r, 4, 4);
        }
        p.setPen(QPen(text_light, 1.6));
        QPointF c = r.center();
        if (b == CaptionButton::Minimise) {
            p.drawLine(QPointF(c.x() - 5, c.y() + 3), QPointF(c.x() + 5, c.y() + 3));
        } else {
            p.drawLine(QPointF(c.x() - 4.5, c.y() - 4.5), QPointF(c.x() + 4.5, c.y() + 4.5));
            p.drawLine(QPointF(c.x() - 4.5, c.y() + 4.5), QPointF(c.x() + 4.5, c.y() - 4.5));
        }
    }
}

void paint_background(QPainter& p, const QRect& area, const QImage& picture, bool plain) {
    if (plain) {
        if (!picture.isNull()) p.drawImage(area, picture);
        return;
    }
    QLinearGradient g(area.topLeft(), area.bottomRight());
    g.setColorAt(0, QColor(0x2b, 0x4f, 0x7e));
    g.setColorAt(0.55, QColor(0x1d, 0x33, 0x55));
    g.setColorAt(1, QColor(0x14, 0x22, 0x3b));
    p.fillRect(area, g);
}

void paint_label(QPainter& p, const QRect& r, const QString& caption, int rgb) {
    // Black (the form's default) on the dark skin reads as light text.
    QColor c = rgb == 0 ? text_light : QColor::fromRgb(QRgb(rgb & 0xffffff));
    p.setPen(c);
    QString shown = p.fontMetrics().elidedText(caption, Qt::ElideRight, r.width());
    p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, shown);
}

void paint_button(QPainter& p, const QRect& r, const QString& caption, bool hovered, bool pressed) {
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    // Pressed wins over hovered: the top of the gradient is darkened whatever the hover state.
    QColor top = hovered ? accent.lighter(115) : accent;
    if (pressed) top = accent.darker(120);
    g.setColorAt(0, top);
    g.setColorAt(1, top.darker(125));
    p.setPen(QPen(QColor(255, 255, 255, 70), 1));
    p.setBrush(g);
    // The half-pixel inset puts the 1 px outline on whole pixels, so it is not blurred over two.
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    p.setPen(text_light);
    p.drawText(r, Qt::AlignCenter, caption);
}

void paint_picture_button(QPainter& p, const QRect& r, const QImage& picture, bool hovered, bool pressed) {
    if (picture.isNull()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QRect target = r;
    // A pressed picture shrinks by 1 px on each side; the hover glow is drawn only while not
    // pressed.
    if (pressed) target.adjust(1, 1, -1, -1);
    p.drawImage(target, picture);
    if (hovered && !pressed) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 40));
        p.drawEllipse(QRectF(target).adjusted(1, 1, -1, -1));
    }
}

int slider_position_at(const QRect& r, int minimum, int maximum, int x) {
    int span = r.width() - 2 * slider_margin;
    if (span <= 0 || maximum == minimum) return minimum;
    // Example: a rect at x 0 and 114 wide gives a span of 100; with range 0 to 10, x 57 gives f
    // 0.5, so position 5. Points past either end clamp to the minimum or maximum.
    double f = std::clamp(double(x - r.left() - slider_margin) / span, 0.0, 1.0);
    return minimum + int(std::lround(f * (maximum - minimum)));
}

int slider_thumb_x(const QRect& r, int minimum, int maximum, int position) {
    int span = std::max(0, r.width() - 2 * slider_margin);
    // The inverse of slider_position_at: position 5 of 0 to 10 on the rect above lands at x 57. An
    // empty range puts the thumb at the left end.
    double f = maximum == minimum ? 0.0 : double(position - minimum) / (maximum - minimum);
    return r.left() + slider_margin + int(std::lround(std::clamp(f, 0.0, 1.0) * span));
}

void paint_slider(QPainter& p, const QRect& r, int minimum, int maximum, int position, int band_start,
                  int band_end) {
    p.setRenderHint(QPainter::Antialiasing);
    double cy = r.center().y() + 0.5;
    auto x_of = [&](int v) { return double(slider_thumb_x(r, minimum, maximum, v)); };
    QRectF track(r.left() + slider_margin, cy - 2, std::max(0, r.width() - 2 * slider_margin), 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 50));
    p.drawRoundedRect(track, 2, 2);
    // First band: from the minimum to the thumb; second band: from BandStart to BandEnd.
    p.setBrush(accent);
    // The first band runs from the track's left end to the thumb's centre.
    p.drawRoundedRect(QRectF(track.left(), cy - 2, x_of(position) - track.left(), 4), 2, 2);
    double b0 = x_of(band_start), b1 = x_of(band_end);
    // The second band is drawn only when its end lies right of its start.
    if (b1 > b0) {
        p.setBrush(QColor(255, 255, 255, 90));
        p.drawRoundedRect(QRectF(b0, cy - 1.5, b1 - b0, 3), 1.5, 1.5);
    }
    p.setBrush(text_light);
    p.setPen(QPen(accent, 1.5));
    p.drawEllipse(QPointF(x_of(position), cy), 5.5, 5.5);
}

void paint_check_box(QPainter& p, const QRect& r, const QString& caption, bool checked, bool hovered) {
    p.setRenderHint(QPainter::Antialiasing);
    // The box is 14 px, or the rect's height when smaller; the caption starts 5 px after it.
    int s = std::min(14, r.height());
    QRectF box(r.left() + 0.5, r.top() + (r.height() - s) / 2.0 + 0.5, s - 1, s - 1);
    p.setPen(QPen(hovered ? accent.lighter(130) : QColor(255, 255, 255, 160), 1));
    p.setBrush(checked ? accent : QColor(255, 255, 255, 30));
    p.drawRoundedRect(box, 3, 3);
    if (checked) {
        p.setPen(QPen(text_light, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        // The tick's points are fractions of the box size, so it scales with a smaller box.
        tick.moveTo(box.left() + s * 0.22, box.top() + s * 0.52);
        tick.lineTo(box.left() + s * 0.42, box.top() + s * 0.72);
        tick.lineTo(box.left() + s * 0.78, box.top() + s * 0.30);
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
    p.setPen(text_light);
    p.drawText(r.adjusted(s + 5, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, caption);
}

void paint_group_box(QPainter& p, const QRect& r, const QString& caption) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 45), 1));
    p.setBrush(panel);
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    // An empty caption draws only the rounded panel.
    if (!caption.isEmpty()) {
        p.setPen(text_light);
        p.drawText(r.adjusted(10, 2, -10, 0), Qt::AlignTop | Qt::AlignLeft, caption);
    }
}

void paint_list_background(QPainter& p, const QRect& r) {
    p.fillRect(r, panel);
}

void paint_list_header(QPainter& p, const QRect& r, const QString& title) {
    p.fillRect(r, QColor(0x0c, 0x14, 0x22, 200));
    p.setPen(QColor(255, 255, 255, 40));
    p.drawLine(r.topRight(), r.bottomRight());
    p.setPen(text_light);
    p.drawText(r.adjusted(4, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(title, Qt::ElideRight, r.width() - 6));
}

void paint_list_cell_back(QPainter& p, const QRect& r, int row, bool selected, bool hovered) {
    // Selected wins over hovered, and hovered over the stripe; odd rows that are neither get no
    // fill.
    if (selected)
        p.fillRect(r, QColor(0x3a, 0x8e, 0xe6, 150));
    else if (hovered)
        p.fillRect(r, QColor(255, 255, 255, 28));
    else if (row % 2 == 0)
        p.fillRect(r, QColor(255, 255, 255, 10));
}

void paint_list_text_cell(QPainter& p, const QRect& r, const QString& text) {
    p.setPen(text_light);
    p.drawText(r.adjusted(4, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(text, Qt::ElideRight, r.width() - 6));
}

void paint_list_image_cell(QPainter& p, const QRect& r, const QImage& image, QSize image_size, bool button,
                           bool hovered) {
    if (image.isNull()) return;
    // The column's image size is used when it is valid and non-empty, otherwise the picture's own
    // size; either is shrunk to fit the cell and centred in it.
    QSize s = image_size.isValid() && !image_size.isEmpty() ? image_size : image.size();
    s = s.boundedTo(r.size());
    QRect target(QPoint(0, 0), s);
    target.moveCenter(r.center());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A hovered button image grows by 1 px on each side.
    if (button && hovered) target.adjust(-1, -1, 1, 1);
    p.drawImage(target, image);
}

}  // namespace mf::qt::look
