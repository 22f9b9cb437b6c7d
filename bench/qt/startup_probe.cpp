// Whole-process probe of the program's start-up, run by bench/qt/startup.sh:
//   bare    a bare Qt window: QApplication, one QWidget, ends at its first frame
//   player  the program's own start-up (mf_app), ends at the main window's first frame
//   rows    the program's start-up, then 10,000 playlist rows appended with deferred
//           layout and one refresh, until they are painted; then 100 full repaints of
//           the main window and 100 scroll steps through the rows. Prints the times and
//           the process's memory.
//   rows_each  the same with a refresh after every row.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

#include "app/program.h"
#include "process_status.h"
#include "backend/qt/window_widget.h"
#include "resources/embedded_pictures.h"
#include "runtime/list_control.h"
#include "text/encoding.h"

namespace {

// Calls `then` once, after the first frame of a window has been painted.
class FirstFrame : public QObject {
public:
    explicit FirstFrame(std::function<void(QWidget*)> then) : then_(std::move(then)) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(o);
        if (!done_ && e->type() == QEvent::Paint && w && w->isWindow()) {
            done_ = true;
            QTimer::singleShot(0, [this, w] { then_(w); });
        }
        return false;
    }

private:
    std::function<void(QWidget*)> then_;
    bool done_ = false;
};

// Appends 10,000 rows; with `refresh_each` every row is refreshed on its own, as
// rows that arrive one at a time are.
void fill_rows(mf::qt::WindowWidget* w, bool refresh_each) {
    auto& list = w->window().get<mf::ListControl>("PlaylistView");
    static mf::ImageGroup group([](const mf::Bytes&) { return true; });
    group.create();
    group.load_from_bytes(mf::resources::NoteIconRed(), 1);
    group.load_from_bytes(mf::resources::PlayCellIcon(), 2);
    group.load_from_bytes(mf::resources::RemoveCellIcon(), 3);
    std::printf("rss_before_rows_kb %ld\n", status_kb("VmRSS:"));
    QElapsedTimer t;
    t.start();
    for (int i = 1; i <= 10000; ++i) {
        int row = list.add_row(true);
        list.set_cell_image(row, 1, group.handle(1));
        list.set_cell_text(row, 2, mf::text_from_utf8("/home/user/Music/歌曲 " + std::to_string(i) + ".mp3"));
        list.set_cell_text(row, 3, mf::text_from_utf8("标题 " + std::to_string(i)));
        list.set_cell_text(row, 4, mf::text_from_utf8("艺术家"));
        list.set_cell_text(row, 5, mf::text_from_utf8("专辑"));
        list.set_cell_text(row, 6, mf::Text("03:25"));
        list.set_cell_image(row, 7, group.handle(2));
        list.set_cell_image(row, 8, group.handle(3));
        if (refresh_each) list.refresh();
    }
    list.refresh();
    w->repaint();
    std::printf("%s %.2f\n", refresh_each ? "rows_10000_each_refreshed_ms" : "rows_10000_ms", t.nsecsElapsed() / 1e6);
    QElapsedTimer r;
    r.start();
    for (int i = 0; i < 100; ++i) w->repaint();
    std::printf("full_repaint_ms %.3f\n", r.nsecsElapsed() / 1e6 / 100);
    // Scrolling through the rows: one step of the wheel (three rows) at a time.
    auto* view = static_cast<QAbstractScrollArea*>(w->widget_of(list));
    QElapsedTimer s;
    s.start();
    for (int i = 0; i < 100; ++i) {
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + 90);
        w->repaint();
    }
    std::printf("scroll_step_ms %.3f\n", s.nsecsElapsed() / 1e6 / 100);
    std::printf("rss_kb %ld\nhwm_kb %ld\n", status_kb("VmRSS:"), status_kb("VmHWM:"));
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "player";
    if (mode == "bare") {
        QApplication app(argc, argv);
        FirstFrame probe([](QWidget*) { _exit(0); });
        app.installEventFilter(&probe);
        QWidget w;
        w.resize(360, 452);
        w.show();
        return app.exec();
    }
    return mf::app::player_main(argc, argv, [mode](QApplication& app, mf::Platform&) {
        auto* probe = new FirstFrame([mode](QWidget* w) {
            if (mode == "rows" || mode == "rows_each")
                if (auto* window = dynamic_cast<mf::qt::WindowWidget*>(w)) fill_rows(window, mode == "rows_each");
            std::fflush(stdout);
            _exit(0);
        });
        app.installEventFilter(probe);
    });
}
