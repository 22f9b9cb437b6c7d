/*
 * Connects three process-level events to the Qt player. A std::bad_alloc that escapes event
 * delivery goes to the fatal out-of-memory path. The first paint of any top-level window fires a
 * one-shot callback. SIGTERM, SIGINT and SIGHUP travel through a self-pipe to a QSocketNotifier on
 * the window thread. catch_close_signals opens the pipe and installs the handler, so it must run
 * first: a CloseOnSignal built before it sees descriptor -1 and watches nothing.
 */
#include "app/application.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <new>
#include <utility>

#include "runtime/fatal.h"

namespace mf::app {
namespace {

// The self-pipe: the signal handler writes a byte, the window thread reads it.
int g_signal_pipe[2] = {-1, -1};

// Uses only write and errno, which are safe in a handler. When the nonblocking pipe is full the
// byte is dropped, but the bytes already waiting still wake the reader.
extern "C" void note_signal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] auto n = ::write(g_signal_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

PlayerApplication::PlayerApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool PlayerApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        fatal_out_of_memory();
    }
}

AfterFirstFrame::AfterFirstFrame(std::function<void()> then) : then_(std::move(then)) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool AfterFirstFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
        QCoreApplication::instance()->removeEventFilter(this);
        // Queued behind the paint, which reaches the screen before the loop goes on.
        QTimer::singleShot(0, this, [this] {
            // std::exchange empties then_ before calling it, so the callback runs at most once.
            if (auto then = std::exchange(then_, nullptr)) then();
        });
    }
    return false;
}

void catch_close_signals() {
    if (g_signal_pipe[0] >= 0 || ::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

CloseOnSignal::CloseOnSignal(std::function<void()> close) : close_(std::move(close)) {
    if (g_signal_pipe[0] < 0) return;
    notifier_ = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_, &QSocketNotifier::activated, [this] {
        char bytes[64];
        // Draining every waiting byte makes a burst of signals cost a single close_ call.
        while (::read(g_signal_pipe[0], bytes, sizeof bytes) > 0) {
        }
        if (fatal_error_raised()) _exit(255);
        // A second signal while the window closes finds it closed already.
        if (close_) close_();
    });
}

CloseOnSignal::~CloseOnSignal() {
    delete notifier_;
}

}  // namespace mf::app
