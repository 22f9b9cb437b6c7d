// The frameless window of a Window model: its skin's caption bar (moved by a drag,
// minimise and close buttons), edges that resize it, the skin's background, the
// widgets of its controls, its timers and the drop of files.
//
// The model's width and height are those of the client area below the caption bar;
// controls are placed in the client area at their model coordinates.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <map>
#include <memory>

#include "backend/qt/skin_painter.h"
#include "runtime/window.h"

namespace mf::qt {

class QtPlatform;

class WindowWidget : public QWidget {
public:
    // The client area begins below the skin's caption bar and its one-pixel frame.
    static constexpr int client_top = skin::kCaptionHeight + 1;
    enum class CaptionButton { None, Minimise, Close };

    WindowWidget(Window& window, QtPlatform& platform);
    ~WindowWidget() override;

    Window& window() const { return window_; }
    QWidget* client() const { return client_; }
    // The widget that shows a control; nullptr for controls that draw nothing.
    QWidget* widget_of(const Control& control) const;
    QTimer* timer_of(const Timer& timer) const;
    QRect caption_button_rect(CaptionButton which) const;
    // The size of the background picture as kept for drawing (empty: the skin's own).
    QSize background_size() const { return background_.size(); }
    // Ends the binding: model callbacks are removed, timers stop, and no widget
    // touches the model again. The widget itself goes later (deleteLater). A model
    // destroyed while bound ends the binding too.
    void detach();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void closeEvent(QCloseEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dragMoveEvent(QDragMoveEvent*) override;
    void dropEvent(QDropEvent*) override;

private:
    void build_controls();
    void bind(Control& control, QWidget* widget);
    void bind_timer(Timer& timer);
    void on_control_changed(Control& control, QWidget* widget, Change what);
    void on_window_changed(Change what);
    void apply_window_geometry();
    void update_background();
    QString caption_text() const;
    CaptionButton caption_button_at(QPoint p) const;
    Qt::Edges edges_at(QPoint p) const;

    Window& window_;
    QtPlatform& platform_;
    std::shared_ptr<bool> alive_;
    QWidget* client_;
    WindowSkin* skin_ = nullptr;
    QImage background_;
    QString caption_;  // decoded once per change, not at every paint
    std::map<const Control*, QWidget*> widgets_;
    std::map<const Timer*, QTimer*> timers_;
    bool syncing_ = false;

    // Mouse on the frame: a caption button, a move, or a resize done by hand when the
    // window system does not do it for us.
    CaptionButton hovered_button_ = CaptionButton::None;
    CaptionButton pressed_button_ = CaptionButton::None;
    enum class Drag { None, Move, Resize } drag_ = Drag::None;
    Qt::Edges drag_edges_;
    QPoint drag_start_;
    QRect drag_geometry_;
};

}  // namespace mf::qt
