// Whole-process probe of the start-up scan, run by library_bench: the program itself on
// the platform QT_QPA_PLATFORM names, with its music folder set by the caller, watched
// until the loader's last row is in the list. Prints, one "name value" a line:
//   start_to_last_row_ms  from main() until the loading label hides after the last row
//   start_to_loading_ms   from main() until the loading label shows
//   loader_ms             from the loading label showing until it hides
//   rows                  rows in the list then
//   longest_stall_ms      the longest gap between two ticks of a 1 ms timer on the
//                         window thread while the loader ran
//   rss_kb                the process's memory 500 ms after the last row (idle, with the rows)
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

#include "app/program.h"
#include "process_status.h"
#include "backend/qt/window_widget.h"
#include "runtime/controls.h"
#include "runtime/list_control.h"

namespace {

using Clock = std::chrono::steady_clock;
double ms_between(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

class ScanWatch : public QObject {
public:
    explicit ScanWatch(Clock::time_point start) : start_(start) {
        ticks_.setTimerType(Qt::PreciseTimer);
        ticks_.setInterval(1);
        QObject::connect(&ticks_, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            if (loading_) stall_ = std::max(stall_, ms_between(last_tick_, now));
            last_tick_ = now;
        });
    }

    // The main window's widget is shown before its loader starts: hook its loading label then.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (hooked_ || e->type() != QEvent::Show) return false;
        auto* w = dynamic_cast<mf::qt::WindowWidget*>(o);
        if (!w || !w->window().find("LoadingLabel")) return false;
        hooked_ = true;
        auto& label = w->window().get<mf::Label>("LoadingLabel");
        auto& list = w->window().get<mf::ListControl>("PlaylistView");
        auto before = label.changed;
        label.changed = [this, before, &label, &list](mf::Control& c, mf::Change what) {
            if (before) before(c, what);
            if (what == mf::Change::Visibility) visibility(label.element_visible(), list.row_count());
        };
        return false;
    }

private:
    void visibility(bool shown, int rows) {
        const auto now = Clock::now();
        if (shown && !loading_ && !done_) {
            loading_ = true;
            shown_at_ = last_tick_ = now;
            ticks_.start();
        } else if (!shown && loading_) {
            loading_ = false;
            done_ = true;
            std::printf("start_to_last_row_ms %.2f\nstart_to_loading_ms %.2f\nloader_ms %.2f\nrows %d\n"
                        "longest_stall_ms %.2f\n",
                        ms_between(start_, now), ms_between(start_, shown_at_), ms_between(shown_at_, now), rows,
                        stall_);
            QTimer::singleShot(500, [] {
                std::printf("rss_kb %ld\n", status_kb("VmRSS:"));
                std::fflush(stdout);
                _exit(0);
            });
        }
    }

    Clock::time_point start_, shown_at_, last_tick_;
    QTimer ticks_;
    bool hooked_ = false, loading_ = false, done_ = false;
    double stall_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const auto start = Clock::now();
    return mf::app::player_main(argc, argv, [start](QApplication& app, mf::Platform&) {
        app.installEventFilter(new ScanWatch(start));
    });
}
