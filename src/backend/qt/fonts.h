// The skin's font: WenQuanYi Micro Hei named explicitly, so Chinese text has the same
// glyph shapes on every machine whatever the locale (fonts-wqy-microhei).
#pragma once

#include <QFont>
#include <QString>

namespace mf::qt {

inline constexpr int kSkinFontPixelSize = 12;

QString skin_font_family();

// The skin's font at a pixel size (not points: the skin's geometry is in pixels).
QFont skin_font(int pixel_size = kSkinFontPixelSize, bool bold = false);

}  // namespace mf::qt
