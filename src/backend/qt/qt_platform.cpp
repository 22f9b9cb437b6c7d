#include "backend/qt/qt_platform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QStandardPaths>
#include <QTreeView>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <future>
#include <iostream>
#include <thread>

#include "backend/qt/message_box.h"
#include "backend/qt/picture.h"
#include "backend/qt/qt_text.h"
#include "backend/qt/window_widget.h"
#include "runtime/fatal.h"
#include "text/encoding.h"

namespace mf::qt {
namespace {

// A device for a program built without sound: nothing opens.
class SilentDevice : public MediaDevice {
public:
    bool open(const Text&) override { return false; }
    void close() override {}
    bool is_open() const override { return false; }
    bool play(int) override { return false; }
    bool pause() override { return false; }
    bool resume() override { return false; }
    bool stop() override { return false; }
    int position_ms() override { return -1; }
    int length_ms() override { return 0; }
    bool set_volume(int, int) override { return false; }
    bool volume(int& left, int& right) override {
        left = right = 0;
        return false;
    }
};

bool on_gui_thread() {
    return qApp && QThread::currentThread() == qApp->thread();
}

}  // namespace

QtPlatform::QtPlatform(DeviceFactory make_device)
    : make_device_(std::move(make_device)), receiver_(std::make_unique<QObject>()) {
    // The last window is gone when close_window says so, not when Qt sees no
    // visible window (a message box closing after the main window must not quit).
    QApplication::setQuitOnLastWindowClosed(false);
    set_fatal_error_box([this](const Text& caption, const Text& text) {
        QString t = to_qstring(text), c = to_qstring(caption);
        if (on_gui_thread()) {
            halt();
            show_message_box(t, c, box_owner());
            return;
        }
        // From a worker: the box is the window thread's. That thread may be waiting for
        // this very worker: when it does not take the box up soon, say it on stderr.
        auto shown = std::make_shared<std::promise<void>>();
        auto closed = std::make_shared<std::promise<void>>();
        std::future<void> up = shown->get_future(), done = closed->get_future();
        QMetaObject::invokeMethod(
            qApp,
            [this, t, c, shown, closed] {
                halt();
                shown->set_value();
                show_message_box(t, c, box_owner());
                closed->set_value();
            },
            Qt::QueuedConnection);
        if (up.wait_for(std::chrono::seconds(2)) == std::future_status::ready)
            done.wait();
        else
            std::cerr << utf8_from_text(caption) << ": " << utf8_from_text(text) << '\n';
    });
}

QtPlatform::~QtPlatform() {
    set_fatal_error_box(nullptr);
    for (auto& [window, widget] : windows_) {
        widget->detach();
        delete widget;
    }
}

void QtPlatform::halt() {
    halted_ = true;
    for (auto& [window, widget] : windows_) widget->detach();
}

// ---- the window thread ----

void QtPlatform::post(std::function<void()> task) {
    // Queued calls to one receiver run in the order they were posted.
    QMetaObject::invokeMethod(
        receiver_.get(),
        [this, task = std::move(task)] {
            if (!halted_) task();
        },
        Qt::QueuedConnection);
}

int QtPlatform::tick_count_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

void QtPlatform::delay_with_events(int ms) {
    if (ms <= 0) return;
    const int start = tick_count_ms();
    for (;;) {
        int passed = static_cast<int>(static_cast<std::uint32_t>(tick_count_ms()) - static_cast<std::uint32_t>(start));
        if (passed >= ms) return;
        QEventLoop loop;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(ms - passed);
        loop.exec();
    }
}

void QtPlatform::sleep_milliseconds(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int QtPlatform::run_message_loop() {
    if (windows_.empty()) return 0;
    return QApplication::exec();
}

// ---- windows ----

WindowWidget* QtPlatform::widget_of(const Window& window) const {
    auto it = windows_.find(&window);
    return it == windows_.end() ? nullptr : it->second;
}

void QtPlatform::show_window(Window& window) {
    if (widget_of(window)) {
        activate_window(window);
        return;
    }
    auto* widget = new WindowWidget(window, *this);
    windows_[&window] = widget;
    if (!start_window_) start_window_ = &window;
    if (window.visible()) widget->show();
}

void QtPlatform::activate_window(Window& window) {
    WindowWidget* widget = widget_of(window);
    if (!widget) return;
    if (widget->isMinimized())
        widget->showNormal();
    else {
        widget->raise();
        widget->activateWindow();
    }
}

void QtPlatform::close_window(Window& window) {
    WindowWidget* widget = widget_of(window);
    if (!widget) return;
    windows_.erase(&window);
    widget->hide();
    // The window is no longer shown; its timers still tick while the handler runs
    // (a fade that waits with events lets them).
    bool start = &window == start_window_;
    // The handler may even drop the window model; the widget notices that.
    if (window.destroying) window.destroying();
    widget->detach();
    widget->deleteLater();
    // The windows that the start window leaves behind close with it: their handlers
    // may reach its controls.
    if (start) {
        start_window_ = nullptr;
        while (!windows_.empty()) close_window(*const_cast<Window*>(windows_.begin()->first));
    }
    if (windows_.empty()) QCoreApplication::quit();
}

// ---- services ----

std::unique_ptr<MediaDevice> QtPlatform::create_media_device() {
    if (make_device_)
        if (auto device = make_device_()) return device;
    return std::make_unique<SilentDevice>();
}

bool QtPlatform::picture_decodes(const Bytes& picture) {
    return !decode_picture(picture).isNull();
}

QWidget* QtPlatform::box_owner() const {
    // The main window owns the boxes; before it is shown, or once it is gone, they
    // stand alone.
    WindowWidget* main = start_window_ ? widget_of(*start_window_) : nullptr;
    return main && main->isVisible() ? main : nullptr;
}

void QtPlatform::message_box(const Text& text, const Text& title) {
    show_message_box(to_qstring(text), to_qstring(title), box_owner());
}

namespace {

// Where a file dialog opens the first time: the user's Pictures folder as the desktop
// defines it (XDG_PICTURES_DIR), else the home folder.
QString pictures_folder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return pictures;
    return QDir::homePath();
}

// Room for the names and for whole size, type and date columns, within the screen.
void give_room(QFileDialog& box, QWidget* owner) {
    QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    QSize size(820, 500);
    if (screen) size = size.boundedTo(screen->availableGeometry().size() - QSize(40, 40));
    box.resize(size);
    if (auto* view = box.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    centre_on_owner(box, owner);
}

}  // namespace

QWidget* QtPlatform::window_holding(const Control& control) const {
    for (auto& [window, widget] : windows_)
        for (const auto& c : window->controls())
            if (c.get() == &control) return widget;
    return box_owner();
}

bool QtPlatform::open_file_dialog(FileDialog& dialog) {
    QWidget* owner = window_holding(dialog);
    QFileDialog box(owner, to_qstring(dialog.dialog_title));
    // Qt's own dialog: the same look and the Chinese texts on every desktop.
    box.setOption(QFileDialog::DontUseNativeDialog);
    // The list of file types shows the descriptions alone, as the filter gives them.
    box.setOption(QFileDialog::HideNameFilterDetails);
    box.setAcceptMode(QFileDialog::AcceptOpen);
    box.setFileMode(QFileDialog::ExistingFile);
    box.setViewMode(QFileDialog::Detail);
    QStringList filters = name_filters(dialog);
    if (!filters.isEmpty()) box.setNameFilters(filters);
    box.setDirectory(last_dialog_folder_.isEmpty() ? pictures_folder() : last_dialog_folder_);
    if (!dialog.dialog_file_name.empty()) box.selectFile(to_qstring(dialog.dialog_file_name));
    give_room(box, owner);
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return false;
    const QString chosen = box.selectedFiles().front();
    last_dialog_folder_ = QFileInfo(chosen).absolutePath();
    dialog.dialog_file_name = from_qstring(chosen);
    return true;
}

}  // namespace mf::qt
