#include "backend/qt/fonts.h"

#include <QStringList>

namespace mf::qt {

QString skin_font_family() { return QStringLiteral("WenQuanYi Micro Hei"); }

QFont skin_font(int pixel_size, bool bold) {
    QFont font(skin_font_family());
    // Fallbacks keep Latin text readable should the font be missing.
    font.setFamilies(QStringList{skin_font_family(), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("sans-serif")});
    font.setPixelSize(pixel_size);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

}  // namespace mf::qt
