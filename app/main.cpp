// mf_player: Qt for the windows, the media device for sound, and the player's code.
#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/program.h"
#include "backend/qt/qt_platform.h"
#include "resources/embedded_pictures.h"
#include "runtime/forms.h"

namespace {

// The embedded pictures, by the names that the forms use.
void register_pictures() {
    using namespace mf::resources;
    mf::register_picture("NoteIconRed", NoteIconRed());
    mf::register_picture("NoteIconBlue", NoteIconBlue());
    mf::register_picture("NoteIconGreen", NoteIconGreen());
    mf::register_picture("PlayCellIcon", PlayCellIcon());
    mf::register_picture("RemoveCellIcon", RemoveCellIcon());
    mf::register_picture("PlayButtonIcon", PlayButtonIcon());
    mf::register_picture("PauseButtonIcon", PauseButtonIcon());
    mf::register_picture("StopButtonIcon", StopButtonIcon());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // One named font for the same look everywhere; without it Chinese may draw as
    // boxes or with Japanese glyph shapes.
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 9));
    // Qt's own dialogs (the file dialog) speak Chinese.
    QTranslator translator;
    if (translator.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&translator);

    register_pictures();
    mf::qt::QtPlatform platform(mf::app::make_media_device);
    return mf::app::run_program(platform);
}
