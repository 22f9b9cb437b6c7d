// The skin's look: pure painting functions for each skin control, on a QPainter, with
// plain parameters. They hold no state and create no widget; the widgets call them
// from their paintEvent and use the geometry helpers below for hit testing, so what
// is drawn and what is clicked always agree.
//
// The theme is a clean light one: a pale blue window, a blue caption bar, frosted
// white panels and blue accents. Text colours come from the controls (black by the
// forms) and read well on it.
//
// Every paint function takes the control's Alpha (0 transparent to 255 opaque) and
// leaves the painter's state as it found it.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRegion>
#include <QString>

namespace mf::qt::skin {

enum class ButtonState { Normal, Hover, Pressed, Disabled };

// Painter opacity for a control's Alpha; values beyond 0..255 (a hand-edited
// configuration) count as the nearer end.
qreal opacity_of_alpha(int alpha);

// A colour value of the forms (0x00BBGGRR, the red byte lowest) as a QColor.
QColor colour_of_value(int value);

// The most characters that a single line `width` pixels wide can show: no glyph of the
// skin's font advances less than half a pixel. Text beyond it is never measured.
int most_chars_shown(int width);

// --- the window: frame, caption bar, background -----------------------------------

inline constexpr int kCaptionHeight = 30;
inline constexpr int kCaptionButtonWidth = 34;

// Inside the 1-pixel frame of the whole window rectangle: the caption bar at the top,
// its two buttons at its right end, and the client area below it.
QRect caption_rect(const QRect& window);
QRect client_rect(const QRect& window);
QRect minimise_button_rect(const QRect& window);
QRect close_button_rect(const QRect& window);

// The skin's own background: drawn for PlainBackground 0 (the form's BackgroundPicture
// is a reference to it, not a picture).
void paint_default_background(QPainter& p, const QRect& area);

// The window's background for its PlainBackground: 0 draws the skin's own background;
// 1 draws the picture unchanged, scaled to cover the area (cropped, never distorted).
// A null picture (empty or undecodable bytes) falls back to the skin's own background.
void paint_window_background(QPainter& p, const QRect& area, const QImage& picture, int plain_background);

// The caption bar with its title, the minimise and close caption buttons, and a thin
// frame around the window. Drawn over the background. Given a region (what a repaint
// covers), the parts outside it are left out: the pixels inside it are the same.
void paint_window_frame(QPainter& p, const QRect& window, const QString& title, ButtonState minimise,
                        ButtonState close, const QRegion* region = nullptr);
// The same frame for a box that cannot be minimised: the close button alone.
void paint_dialog_frame(QPainter& p, const QRect& window, const QString& title, ButtonState close);

// --- the message box --------------------------------------------------------------

// The size of a message's text wrapped to at most `max_width` (at word boundaries,
// anywhere inside a word too long for a line, such as a path); "\n" breaks lines.
QSize message_text_size(const QString& text, int max_width);
// The message's text, wrapped as message_text_size measured it, centred in r.
void paint_message_text(QPainter& p, const QRect& r, const QString& text);

// --- simple controls --------------------------------------------------------------

void paint_push_button(QPainter& p, const QRect& r, const QString& caption, ButtonState state, int alpha = 255);

// Single-line text, elided at the right when it does not fit.
void paint_label(QPainter& p, const QRect& r, const QString& caption, const QColor& text_colour,
                 int alpha = 255, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

// A check box and its caption at the right of the box.
void paint_check_box(QPainter& p, const QRect& r, const QString& caption, bool checked, ButtonState state,
                     int alpha = 255);

// A rounded frosted panel; the title, if not empty, sits in its top left corner.
void paint_group_box(QPainter& p, const QRect& r, const QString& title, int alpha = 255);

// A picture button: the decoded picture scaled into the rectangle; hover brightens a
// halo behind it and a press sinks it a little. A null picture draws nothing.
void paint_picture_button(QPainter& p, const QRect& r, const QImage& picture, ButtonState state,
                          int alpha = 255);

// --- slider bar -------------------------------------------------------------------

struct SliderValues {
    int minimum = 0;
    int maximum = 100;
    int position = 0;
    int band_start = 0;
    int band_end = 100;
};

inline constexpr int kSliderThumbDiameter = 12;

// The thumb's rectangle for the slider's Position.
QRect slider_thumb_rect(const QRect& r, const SliderValues& v);
// The value under the horizontal pixel x, in Minimum..Maximum (for a press or a drag).
int slider_value_at(const QRect& r, const SliderValues& v, int x);

// The track from Minimum to Maximum; filled in the accent colour up to Position (so
// the part from BandStart to Position is too), the rest of the band up to BandEnd in
// a paler one; a round thumb at Position.
void paint_slider(QPainter& p, const QRect& r, const SliderValues& v, ButtonState thumb_state, int alpha = 255);

// --- list: header and row cells ----------------------------------------------------

inline constexpr int kListHeaderHeight = 26;

// The list's frame and the area behind the rows.
void paint_list_frame(QPainter& p, const QRect& r, int alpha = 255);
// One header cell with its column title.
void paint_header_cell(QPainter& p, const QRect& r, const QString& title, ButtonState state,
                       Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
// A row's background across all its cells (row counts from 1; rows alternate).
void paint_row_background(QPainter& p, const QRect& r, int row, bool selected, bool hover);
void paint_text_cell(QPainter& p, const QRect& r, const QString& text, bool selected,
                     Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
// An image cell: the picture centred at its given size (0 keeps the picture's own).
void paint_image_cell(QPainter& p, const QRect& r, const QImage& picture, int image_width, int image_height);
// A button cell: like an image cell, with hover and press feedback.
void paint_button_cell(QPainter& p, const QRect& r, const QImage& picture, int image_width, int image_height,
                       ButtonState state);

}  // namespace mf::qt::skin
