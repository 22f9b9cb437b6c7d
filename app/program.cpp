#include "app/program.h"

#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

#include "backend/qt/qt_platform.h"
#include "resources/embedded_pictures.h"
#include "runtime/forms.h"

namespace mf::app {
namespace {

// The embedded pictures, by the names that the forms use.
void register_pictures() {
    using namespace mf::resources;
    register_picture("NoteIconRed", NoteIconRed());
    register_picture("NoteIconBlue", NoteIconBlue());
    register_picture("NoteIconGreen", NoteIconGreen());
    register_picture("PlayCellIcon", PlayCellIcon());
    register_picture("RemoveCellIcon", RemoveCellIcon());
    register_picture("PlayButtonIcon", PlayButtonIcon());
    register_picture("PauseButtonIcon", PauseButtonIcon());
    register_picture("StopButtonIcon", StopButtonIcon());
}

}  // namespace

int player_main(int argc, char** argv, const std::function<void(QApplication&, Platform&)>& before_start) {
    QApplication app(argc, argv);
    // One named font for the same look everywhere; without it Chinese may draw as
    // boxes or with Japanese glyph shapes.
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 9));
    // Qt's own dialogs (the file dialog) speak Chinese.
    QTranslator translator;
    if (translator.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&translator);

    register_pictures();
    qt::QtPlatform platform(make_media_device);
    if (before_start) before_start(app, platform);
    return run_program(platform);
}

}  // namespace mf::app
