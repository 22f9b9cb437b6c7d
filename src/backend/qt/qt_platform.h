// The player's platform on Qt: the GUI thread is the window thread, Qt's event loop
// the scheduler, and every window a frameless WindowWidget.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

#include "runtime/platform.h"

class QWidget;

namespace mf::qt {

class WindowWidget;

class QtPlatform : public Platform {
public:
    using DeviceFactory = std::function<std::unique_ptr<MediaDevice>()>;
    // Needs a QApplication. Without a factory, media devices open nothing.
    explicit QtPlatform(DeviceFactory make_device = {});
    ~QtPlatform() override;

    void post(std::function<void()> task) override;
    int tick_count_ms() override;
    void delay_with_events(int ms) override;
    void sleep_milliseconds(int ms) override;
    int run_message_loop() override;

    void show_window(Window& window) override;
    void activate_window(Window& window) override;
    void close_window(Window& window) override;

    std::unique_ptr<MediaDevice> create_media_device() override;
    bool picture_decodes(const Bytes& picture) override;
    void message_box(const Text& text, const Text& title) override;
    bool open_file_dialog(FileDialog& dialog) override;

    // The widget that shows a window; nullptr when it is not open.
    WindowWidget* widget_of(const Window& window) const;
    int open_window_count() const { return static_cast<int>(windows_.size()); }

private:
    // The window that message boxes are modal to and centred on; nullptr for none.
    QWidget* box_owner() const;
    // The widget of the window whose form holds the control; else box_owner().
    QWidget* window_holding(const Control& control) const;
    // After a fatal error, while its box is up: no handler, tick or posted task runs.
    void halt();

    DeviceFactory make_device_;
    std::unique_ptr<QObject> receiver_;
    std::map<const Window*, WindowWidget*> windows_;
    const Window* start_window_ = nullptr;
    std::atomic<bool> halted_{false};
    // The folder of the last picture chosen in an open-file dialog, empty before.
    QString last_dialog_folder_;
};

}  // namespace mf::qt
