#include "app/program.h"

#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/application.h"
#include "backend/qt/qt_platform.h"
#include "runtime/fatal.h"

namespace mf::app {

int player_main(int argc, char** argv, const std::function<void(QApplication&, Platform&)>& before_start) {
    prepare_media_process();  // before any thread starts
    // Enough for the fatal box once memory has run out.
    keep_memory_reserve(std::size_t{4} << 20);
    catch_close_signals();
    PlayerApplication app(argc, argv);
    // One named font for the same look everywhere; without it Chinese may draw as
    // boxes or with Japanese glyph shapes.
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 9));
    // Qt's own dialogs (the file dialog) speak Chinese.
    QTranslator translator;
    if (translator.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&translator);

    qt::QtPlatform platform(make_media_device);
    if (before_start) before_start(app, platform);
    // The first song starts as fast as the others, and the start-up does not wait for it.
    AfterFirstFrame load_media(prepare_media_in_background);
    return run_program(platform);
}

}  // namespace mf::app
