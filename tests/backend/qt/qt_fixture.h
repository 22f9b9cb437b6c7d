// A window of controls made by hand, shown by the Qt platform, and mouse input sent
// straight to its widgets.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <memory>

#include <gtest/gtest.h>

#include "backend/qt/qt_platform.h"
#include "backend/qt/window_widget.h"
#include "runtime/window.h"

namespace mf::qt::testing {

inline void send_mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held = Qt::NoButton) {
    Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) held |= Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), QPointF(w->mapTo(w->window(), at)), QPointF(w->mapToGlobal(at)), button, held,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

inline void click(QWidget* w, QPoint at) {
    send_mouse(w, QEvent::MouseButtonPress, at);
    send_mouse(w, QEvent::MouseButtonRelease, at);
}

// Runs what is queued, the deferred deletes included.
inline void process_events() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class WindowFixture : public ::testing::Test {
protected:
    template <class T>
    T& add(ControlType type, const char* name, QRect place, Control* parent = nullptr) {
        auto& c = static_cast<T&>(window->add(std::make_unique<T>(type, name, name)));
        c.set_parent(parent);
        c.set_geometry(place.x(), place.y(), place.width(), place.height());
        return c;
    }

    WindowWidget* show() {
        platform.show_window(*window);
        return platform.widget_of(*window);
    }
    QWidget* widget(const Control& c) { return platform.widget_of(*window)->widget_of(c); }

    void TearDown() override {
        platform.close_window(*window);
        process_events();
    }

    // Declared before the platform, so the platform (and its widgets) goes first.
    std::unique_ptr<Window> window = [] {
        auto w = std::make_unique<Window>("MainWindow", "启动窗口");
        w->set_geometry(50, 50, 360, 422);
        return w;
    }();
    QtPlatform platform;
};

}  // namespace mf::qt::testing
