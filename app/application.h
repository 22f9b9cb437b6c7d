// What the program adds around Qt: the end of the program when memory runs out, and
// the signals of a desktop session's log-out.
#pragma once

#include <QApplication>
#include <QSocketNotifier>
#include <functional>

namespace mf::app {

// The player's QApplication. A library that throws std::bad_alloc into an event
// handler (Qt's containers do) ends the program through the fatal box, as running out
// of memory does everywhere else.
class PlayerApplication : public QApplication {
public:
    PlayerApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Runs `then` once, when the first frame of a window has reached the screen.
class AfterFirstFrame : public QObject {
public:
    explicit AfterFirstFrame(std::function<void()> then);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> then_;
};

// Catches SIGTERM, SIGINT and SIGHUP from now on; the handler only notes the signal,
// and a CloseOnSignal acts on it. Call once, as early as possible.
void catch_close_signals();

// While it lives, a caught signal runs `close` on the window thread (signals that came
// before it existed too). While a fatal error's box is up, the program ends at once,
// as closing the box would end it.
class CloseOnSignal {
public:
    explicit CloseOnSignal(std::function<void()> close);
    ~CloseOnSignal();
    CloseOnSignal(const CloseOnSignal&) = delete;
    CloseOnSignal& operator=(const CloseOnSignal&) = delete;

private:
    std::function<void()> close_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace mf::app
