// How every control looks: the one place where the widgets paint. Each function
// paints one control's face on a painter whose opacity the caller has set.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

#include "text/text.h"

namespace mf::qt::look {

// Height of the caption bar above a window's client area.
inline constexpr int caption_height = 30;
// Size of a caption button (minimise, close), placed at the right of the caption bar.
inline constexpr int caption_button_size = 22;

enum class CaptionButton { None, Minimise, Close };

// Where the caption buttons lie in a caption bar of that width.
QRect caption_button_rect(int frame_width, CaptionButton which);

// Bytes to a picture; a null image when the bytes are no picture.
QImage picture_from_bytes(const Bytes& bytes);

void paint_caption_bar(QPainter& p, const QRect& bar, const QString& caption, CaptionButton hovered,
                       CaptionButton pressed);
// The client area's background: the skin's own (plain false) or the picture
// unchanged and scaled to the area (plain true; a null picture draws nothing).
void paint_background(QPainter& p, const QRect& area, const QImage& picture, bool plain);
void paint_label(QPainter& p, const QRect& r, const QString& caption, int rgb);
void paint_button(QPainter& p, const QRect& r, const QString& caption, bool hovered, bool pressed);
void paint_picture_button(QPainter& p, const QRect& r, const QImage& picture, bool hovered, bool pressed);
// A horizontal slider; `thumb_x` is where the thumb's centre lies.
void paint_slider(QPainter& p, const QRect& r, int minimum, int maximum, int position, int band_start,
                  int band_end);
void paint_check_box(QPainter& p, const QRect& r, const QString& caption, bool checked, bool hovered);
void paint_group_box(QPainter& p, const QRect& r, const QString& caption);
void paint_list_background(QPainter& p, const QRect& r);
void paint_list_header(QPainter& p, const QRect& r, const QString& title);
void paint_list_cell_back(QPainter& p, const QRect& r, int row, bool selected, bool hovered);
void paint_list_text_cell(QPainter& p, const QRect& r, const QString& text);
void paint_list_image_cell(QPainter& p, const QRect& r, const QImage& image, QSize image_size, bool button,
                           bool hovered);

// Slider geometry shared by painting and input: the track's inner span.
inline constexpr int slider_margin = 7;
int slider_position_at(const QRect& r, int minimum, int maximum, int x);
int slider_thumb_x(const QRect& r, int minimum, int maximum, int position);

}  // namespace mf::qt::look
