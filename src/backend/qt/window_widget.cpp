/*
 * Builds and runs the frameless top-level widget of a Window model. It creates one child widget
 * per drawn control inside a client widget, binds the model's `changed` callbacks so model changes
 * move, show, repaint or resync those widgets, and sends the user's moves, resizes, caption
 * clicks, closes and file drops back to the model. The shared `alive_` flag guards every path that
 * touches the model; detach or the model's destruction sets it to false. `syncing_` stops geometry
 * pushed from model to widget from echoing back to the model as a user resize or move.
 */
#include "backend/qt/window_widget.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QtMath>
#include <QWindow>
#include <algorithm>

#include "backend/qt/control_widgets.h"
#include "backend/qt/list_widget.h"
#include "backend/qt/qt_platform.h"
#include "backend/qt/picture.h"
#include "backend/qt/qt_text.h"

namespace mf::qt {
namespace {

// Width in pixels of the band along each window edge where a press resizes; with a width of 300, x
// below 5 or from 295 on counts as an edge.
constexpr int edge_grip = 5;
// Without a minimum of the window's own: the caption keeps its icon, some title and both buttons.
constexpr int minimum_width = 200;
// Added to client_top for the widget's minimum height, so the window is never shorter than 31 + 40
// = 71 pixels.
constexpr int minimum_client_height = 40;

// The background keeps no more pixels than the window can show: a picture larger than
// all the screens together in both directions is scaled down (aspect kept) to just
// cover them. Drawn to cover any window, it looks the same as the picture itself.
QImage within_screens(QImage picture) {
    // With no picture or no primary screen the picture is kept as it is.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (picture.isNull() || !screen) return picture;
    const QSize most = screen->virtualSize() * screen->devicePixelRatio();
    // The larger ratio is taken so the result still covers the screens in both directions.
    // Example: screens of 3840x1080 and a 7680x4320 picture give ratios 0.5 and 0.25, so the scale
    // is 0.5 and the kept size is 3840x2160.
    const qreal scale = std::max(qreal(most.width()) / picture.width(), qreal(most.height()) / picture.height());
    if (scale >= 1) return picture;
    // Rounding up, and at least one pixel each way, keeps the scaled picture from falling short of
    // the screens or becoming empty.
    const QSize kept(std::max(1, qCeil(picture.width() * scale)), std::max(1, qCeil(picture.height() * scale)));
    return picture.scaled(kept, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Lives in the window model's `changed` callback: when the model goes (its owner may
// drop it once it is closed, even inside its destroying handler), the widgets let go.
struct ModelSentinel {
    std::shared_ptr<bool> alive;
    // Runs when the last copy of the callback holding it is destroyed, either when the model's
    // `changed` is replaced or cleared or when the model itself goes.
    ~ModelSentinel() {
        if (alive) *alive = false;
    }
};

}  // namespace

WindowWidget::WindowWidget(Window& window, QtPlatform& platform)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      window_(window),
      platform_(platform),
      alive_(std::make_shared<bool>(true)),
      client_(new QWidget(this)) {
    setMouseTracking(true);
    client_->setMouseTracking(true);
    // Set before building so that the resize and move events caused by the initial geometry are
    // not reported back to the model.
    syncing_ = true;
    build_controls();
    auto sentinel = std::make_shared<ModelSentinel>();
    sentinel->alive = alive_;
    // The sentinel is captured only to tie its lifetime to this callback.
    window_.changed = [this, sentinel](Control&, Change what) { on_window_changed(what); };
    // Computes the caption once before the first paint.
    on_window_changed(Change::Content);
    apply_window_geometry();
    update_background();
    syncing_ = false;
    // winId() creates the native window, whose id the model keeps as its handle.
    window_.set_handle(static_cast<std::intptr_t>(winId()));
}

WindowWidget::~WindowWidget() {
    detach();
}

QWidget* WindowWidget::widget_of(const Control& control) const {
    auto it = widgets_.find(&control);
    return it == widgets_.end() ? nullptr : it->second;
}

QTimer* WindowWidget::timer_of(const Timer& timer) const {
    auto it = timers_.find(&timer);
    return it == timers_.end() ? nullptr : it->second;
}

// WindowSkin, Timer and DropTarget controls get no widget. A skin's change redecodes the
// background and refreshes the caption.
void WindowWidget::build_controls() {
    bool accepts_drops = false;
    for (const auto& owned : window_.controls()) {
        Control& c = *owned;
        QWidget* w = nullptr;
        switch (c.type()) {
        case ControlType::Label: w = new LabelWidget(static_cast<Label&>(c), alive_, client_); break;
        case ControlType::Button: w = new ButtonWidget(c, alive_, client_); break;
        case ControlType::PictureButton: w = new PictureButtonWidget(c, alive_, client_); break;
        case ControlType::Slider: w = new SliderWidget(c, alive_, client_); break;
        case ControlType::CheckBox: w = new CheckBoxWidget(c, alive_, client_); break;
        case ControlType::GroupBox: w = new GroupBoxWidget(c, alive_, client_); break;
        case ControlType::List: w = new ListWidget(static_cast<ListControl&>(c), alive_, client_); break;
        case ControlType::WindowSkin:
            // Only the first skin in the list drives the background and caption, but every skin
            // gets the callback below.
            if (!skin_) skin_ = static_cast<WindowSkin*>(&c);
            c.changed = [this](Control&, Change) {
                update_background();
                on_window_changed(Change::Content);
            };
            break;
        case ControlType::Timer: bind_timer(static_cast<Timer&>(c)); break;
        case ControlType::DropTarget: accepts_drops = true; break;
        default: break;
        }
        // Only controls that draw something enter widgets_, so widget_of returns nullptr for the
        // rest.
        if (w) widgets_[&c] = w;
    }
    setAcceptDrops(accepts_drops);
    // Controls inside a group box are its children, placed relative to it.
    for (auto& [control, widget] : widgets_)
        if (control->parent())
            if (QWidget* group = widget_of(*control->parent())) widget->setParent(group);
    // The form lists the topmost control first.
    const auto& controls = window_.controls();
    // Raising from last to first leaves the first-listed control on top.
    for (auto it = controls.rbegin(); it != controls.rend(); ++it)
        if (QWidget* w = widget_of(**it)) w->raise();
    // Binding comes after reparenting, so each widget's first setGeometry is already in its final
    // parent's coordinates.
    for (auto& [control, widget] : widgets_) bind(*const_cast<Control*>(control), widget);
}

void WindowWidget::bind(Control& control, QWidget* widget) {
    // Replaces any earlier callback, then pushes all four kinds of change once so the widget
    // starts in the model's state.
    control.changed = [this, widget](Control& c, Change what) { on_control_changed(c, widget, what); };
    for (Change what : {Change::Geometry, Change::Visibility, Change::Alpha, Change::Content})
        on_control_changed(control, widget, what);
}

void WindowWidget::bind_timer(Timer& timer) {
    // Parented to this widget, so the QTimer is deleted with it.
    auto* qt = new QTimer(this);
    // Coarse: timers of one period settle on common boundaries (within 5 % of it) and
    // then tick in one wake-up of the thread, keeping that phase from tick to tick.
    qt->setTimerType(Qt::CoarseTimer);
    // The timer is captured by reference; the alive check keeps a tick queued after detach from
    // reaching the model.
    connect(qt, &QTimer::timeout, this, [this, &timer] {
        if (*alive_) timer.fire();
    });
    // The model only calls this for a new period; 0 stops (QTimer would fire on
    // every pass of the loop).
    timer.restart = [qt](int ms) {
        if (ms > 0)
            qt->start(ms);
        else
            qt->stop();
    };
    // A period of 0 leaves the timer stopped until restart gives it one.
    if (timer.tick_interval() > 0) qt->start(timer.tick_interval());
    timers_[&timer] = qt;
}

void WindowWidget::on_control_changed(Control& c, QWidget* w, Change what) {
    switch (what) {
    case Change::Geometry: w->setGeometry(c.left(), c.top(), c.width(), c.height()); break;
    case Change::Visibility: {
        bool shown = c.visible();
        // A label is shown only when both its visibility and its element visibility allow it.
        if (c.type() == ControlType::Label) shown = shown && static_cast<Label&>(c).element_visible();
        w->setVisible(shown);
        // Enabled state is refreshed with every visibility change, not on a change of its own.
        w->setEnabled(!c.disabled());
        break;
    }
    case Change::Alpha:
        // Each control paints its own alpha; a group box's controls take its alpha too
        // and repaint with it, as they lie inside its area.
        if (c.type() == ControlType::List)
            static_cast<ListWidget*>(w)->alpha_changed();
        else
            w->update();
        break;
    case Change::Content:
    case Change::Rows:
        if (c.type() == ControlType::List)
            static_cast<ListWidget*>(w)->sync();
        else
            w->update();
        break;
    }
}

void WindowWidget::on_window_changed(Change what) {
    if (what == Change::Geometry) {
        apply_window_geometry();
    } else if (what == Change::Visibility) {
        // Every kind of change other than Geometry and Visibility refreshes the caption.
        setVisible(window_.visible());
    } else {
        caption_ = caption_text();
        // The task bar title is the model's title, or the caption when the title is empty.
        setWindowTitle(window_.title().empty() ? caption_ : to_qstring(window_.title()));
        // Only the caption strip above the client area is repainted.
        update(0, 0, width(), client_top);
    }
}

void WindowWidget::apply_window_geometry() {
    // Skips a model change that a user resize or move of a shown window caused. While the
    // constructor runs, the window is not yet visible, so the initial geometry still applies.
    if (syncing_ && isVisible()) return;
    bool was = syncing_;
    syncing_ = true;
    // The model's minimum or the built-in one, whichever is larger. A model height of 20 with no
    // larger minimum becomes 40, so the widget is resized to 71 pixels tall.
    const int min_w = std::max(window_.minimum_width(), minimum_width);
    const int min_h = std::max(window_.minimum_height(), minimum_client_height);
    setMinimumSize(min_w, client_top + min_h);
    move(window_.left(), window_.top());
    resize(std::max(window_.width(), min_w), client_top + std::max(window_.height(), min_h));
    syncing_ = was;
}

void WindowWidget::update_background() {
    if (!skin_ || !*alive_) return;
    // The old picture goes first, so the old and new pictures are never held together.
    background_ = QImage();  // the old one goes before the new one is decoded
    // Any PlainBackground other than 1 leaves the image null, and painting then falls back to the
    // skin's own background.
    if (skin_->plain_background() == 1) background_ = within_screens(decode_picture(skin_->background_picture()));
    update();
}

QString WindowWidget::caption_text() const {
    if (skin_ && !skin_->caption().empty()) return to_qstring(skin_->caption());
    return to_qstring(window_.title());
}

void WindowWidget::detach() {
    // Calling it a second time does nothing.
    if (!*alive_) return;
    *alive_ = false;
    // This clears every control's callback, including those of skins and timers.
    for (const auto& c : window_.controls()) c->changed = nullptr;
    for (auto& [timer, qt] : timers_) {
        const_cast<Timer*>(timer)->restart = nullptr;
        qt->stop();
    }
    // Clearing this callback destroys the sentinel along with it.
    window_.changed = nullptr;
}

// ---- painting ----

void WindowWidget::paintEvent(QPaintEvent* e) {
    if (!*alive_) return;
    QPainter p(this);
    // The background covers only the client area; the frame is drawn over the whole widget.
    QRect area(0, client_top, width(), height() - client_top);
    skin::paint_window_background(p, area, background_, skin_ ? skin_->plain_background() : 0);
    auto state = [this](CaptionButton b) {
        // A pressed button shows as pressed even when the mouse has left it.
        if (b == pressed_button_) return skin::ButtonState::Pressed;
        return b == hovered_button_ ? skin::ButtonState::Hover : skin::ButtonState::Normal;
    };
    // A translucent control's repaint reaches here too: the frame only where it must.
    skin::paint_window_frame(p, rect(), caption_, state(CaptionButton::Minimise), state(CaptionButton::Close),
                             &e->region());
}

// ---- the frame: caption buttons, move and resize ----

QRect WindowWidget::caption_button_rect(CaptionButton which) const {
    if (which == CaptionButton::Minimise) return skin::minimise_button_rect(rect());
    if (which == CaptionButton::Close) return skin::close_button_rect(rect());
    return {};
}

WindowWidget::CaptionButton WindowWidget::caption_button_at(QPoint p) const {
    // Minimise is tested first; a point outside both buttons gives None.
    for (auto b : {CaptionButton::Minimise, CaptionButton::Close})
        if (caption_button_rect(b).contains(p)) return b;
    return CaptionButton::None;
}

Qt::Edges WindowWidget::edges_at(QPoint p) const {
    Qt::Edges e;
    // A corner sets two edges at once.
    if (p.x() < edge_grip) e |= Qt::LeftEdge;
    if (p.x() >= width() - edge_grip) e |= Qt::RightEdge;
    if (p.y() < edge_grip) e |= Qt::TopEdge;
    if (p.y() >= height() - edge_grip) e |= Qt::BottomEdge;
    return e;
}

void WindowWidget::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !*alive_) return;
    QPoint at = e->position().toPoint();
    pressed_button_ = caption_button_at(at);
    // A press on a caption button starts no drag. The button acts on release.
    if (pressed_button_ != CaptionButton::None) {
        update(0, 0, width(), client_top);
        return;
    }
    drag_start_ = e->globalPosition().toPoint();
    drag_geometry_ = geometry();
    if (Qt::Edges edges = edges_at(at)) {
        // The window system's own resize or move is tried first. The hand-made drag is used only
        // when there is no native window or the system declines. The comma sets both drag_ and
        // drag_edges_.
        if (!windowHandle() || !windowHandle()->startSystemResize(edges)) drag_ = Drag::Resize, drag_edges_ = edges;
    } else if (at.y() < client_top) {
        if (!windowHandle() || !windowHandle()->startSystemMove()) drag_ = Drag::Move;
    }
}

void WindowWidget::mouseMoveEvent(QMouseEvent* e) {
    QPoint at = e->position().toPoint();
    QPoint delta = e->globalPosition().toPoint() - drag_start_;
    if (drag_ == Drag::Move) {
        move(drag_geometry_.topLeft() + delta);
    } else if (drag_ == Drag::Resize) {
        QRect g = drag_geometry_;
        // The left edge stops at the right edge less the minimum width. With left 100, right 499,
        // a minimum of 200 and a delta of 350, the left edge becomes min(450, 299) = 299. The top
        // edge is clamped the same way.
        if (drag_edges_ & Qt::LeftEdge) g.setLeft(std::min(g.left() + delta.x(), g.right() - minimumWidth()));
        if (drag_edges_ & Qt::RightEdge) g.setRight(g.right() + delta.x());
        if (drag_edges_ & Qt::TopEdge) g.setTop(std::min(g.top() + delta.y(), g.bottom() - minimumHeight()));
        if (drag_edges_ & Qt::BottomEdge) g.setBottom(g.bottom() + delta.y());
        setGeometry(g);
    } else {
        Qt::Edges edges = edges_at(at);
        bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge), vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
        // Top-left and bottom-right corners take the falling diagonal cursor; the other two
        // corners take the rising one.
        if (horizontal && vertical)
            setCursor(edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge)
                          ? Qt::SizeFDiagCursor
                          : Qt::SizeBDiagCursor);
        else if (horizontal)
            setCursor(Qt::SizeHorCursor);
        else if (vertical)
            setCursor(Qt::SizeVerCursor);
        else
            unsetCursor();
        auto hovered = caption_button_at(at);
        if (hovered != hovered_button_) {
            hovered_button_ = hovered;
            update(0, 0, width(), client_top);
        }
    }
}

void WindowWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    drag_ = Drag::None;
    auto pressed = pressed_button_;
    pressed_button_ = CaptionButton::None;
    update(0, 0, width(), client_top);
    // A button acts only when the release lands on the same button the press hit.
    if (pressed == CaptionButton::None || pressed != caption_button_at(e->position().toPoint())) return;
    if (pressed == CaptionButton::Minimise)
        showMinimized();
    else if (*alive_)
        platform_.close_window(window_);
}

void WindowWidget::leaveEvent(QEvent*) {
    if (hovered_button_ != CaptionButton::None) {
        hovered_button_ = CaptionButton::None;
        update(0, 0, width(), client_top);
    }
    unsetCursor();
}

// ---- size, place and closing ----

void WindowWidget::resizeEvent(QResizeEvent*) {
    // The client area follows every resize, even while syncing.
    client_->setGeometry(0, client_top, width(), height() - client_top);
    if (syncing_ || !*alive_) return;
    int w = width(), h = height() - client_top;
    // A resize to the model's own size is not reported back.
    if (w == window_.width() && h == window_.height()) return;
    syncing_ = true;
    window_.user_resize(w, h);
    syncing_ = false;
}

void WindowWidget::moveEvent(QMoveEvent*) {
    // A minimised window's position is not written to the model.
    if (syncing_ || !*alive_ || isMinimized()) return;
    syncing_ = true;
    window_.set_left(x());
    window_.set_top(y());
    syncing_ = false;
}

void WindowWidget::closeEvent(QCloseEvent* e) {
    // The window system asked (Alt+F4, the task bar): close the way the caption does.
    e->ignore();
    if (*alive_) platform_.close_window(window_);
}

// ---- drops ----

void WindowWidget::dragEnterEvent(QDragEnterEvent* e) {
    // Only drags that carry URLs are accepted.
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void WindowWidget::dragMoveEvent(QDragMoveEvent* e) {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void WindowWidget::dropEvent(QDropEvent* e) {
    Text dropped = dropped_text(e->mimeData()->urls());
    // A drop whose URLs give no text is left unaccepted.
    if (dropped.empty()) return;
    e->acceptProposedAction();
    // The handler may show message boxes: let the drag source finish first.
    QMetaObject::invokeMethod(
        this,
        [this, dropped, alive = alive_] {
            // The alive flag is captured by value, so a detach between the drop and the queued
            // call stops the call. Every DropTarget receives the same text.
            if (!*alive) return;
            for (const auto& c : window_.controls())
                if (c->type() == ControlType::DropTarget) static_cast<DropTarget&>(*c).user_drop(dropped);
        },
        Qt::QueuedConnection);
}

}  // namespace mf::qt
