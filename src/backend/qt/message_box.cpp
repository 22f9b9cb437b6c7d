/*
 * Builds and runs a frameless modal dialog that shows a message and one button, all painted
 * through the skin's functions. The constructor sets the line ends, measures the text, and from
 * that fixes the dialog's size and the button's place before centring it with centre_on_owner. The
 * paint code draws the close button in a state taken from close_hovered_ and close_pressed_, which
 * the mouse handlers set. Those handlers also share dragging_ and drag_offset_ for moving the
 * dialog by its caption. show_message_box runs the box with exec and blocks until it closes.
 */
#include "backend/qt/message_box.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <algorithm>

namespace mf::qt {
namespace {

// Layout in pixels. The message is measured at no more than kMaxTextWidth and widened to at least
// kMinTextWidth, with kMargin around it and kGap between the text and the button.
constexpr int kMargin = 24;
constexpr int kMinTextWidth = 200;
constexpr int kMaxTextWidth = 460;
constexpr int kButtonWidth = 84;
constexpr int kButtonHeight = 26;
constexpr int kGap = 18;

// The box's one button, drawn by the skin. It looks hovered while it has the focus:
// it is what Enter presses.
class SkinButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // The first matching state wins. A disabled button never shows Pressed, and focus alone is
    // enough for Hover.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        skin::ButtonState state = !isEnabled()                ? skin::ButtonState::Disabled
                                  : isDown()                  ? skin::ButtonState::Pressed
                                  : underMouse() || hasFocus() ? skin::ButtonState::Hover
                                                              : skin::ButtonState::Normal;
        skin::paint_push_button(p, rect(), text(), state);
    }
};

}  // namespace

// CR LF pairs become LF, so the text is measured and drawn with single line breaks.
SkinMessageBox::SkinMessageBox(const QString& text, const QString& title, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint),
      text_(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))),
      button_(new SkinButton(QStringLiteral("确定"), this)) {
    setWindowTitle(title);
    // With no owner, the box blocks every window of the program instead of only the owner's.
    setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    setMouseTracking(true);
    button_->setDefault(true);
    button_->setFocus();
    connect(button_, &QPushButton::clicked, this, &QDialog::accept);

    // Example: a message measured at 150 by 40 gives inner 200, because the width is raised to the
    // minimum. The width is then 248 and the text rectangle is (24, top, 200, 40). The button sits
    // at x (248-84)/2 = 82 and y top+58, and the height becomes top+58+26+24-8 = top+100.
    const QSize text_size = skin::message_text_size(text_, kMaxTextWidth);
    const int inner = std::max(text_size.width(), kMinTextWidth);
    const int width = inner + 2 * kMargin;
    const int top = skin::kCaptionHeight + 1 + kMargin - 4;
    text_rect_ = QRect(kMargin, top, inner, text_size.height());
    button_->setGeometry((width - kButtonWidth) / 2, text_rect_.bottom() + 1 + kGap, kButtonWidth, kButtonHeight);
    setFixedSize(width, button_->geometry().bottom() + 1 + kMargin - 8);
    // Centred only after setFixedSize, because centre_on_owner places the dialog by its current
    // size.
    centre_on_owner(*this, owner);
}

// Centres on the frame of the owner's top-level window. With no owner it centres on the screen's
// available area, and with no screen on an empty rectangle. The std::max keeps the clamp's upper
// bound at or above the lower one when the dialog is wider or taller than the screen, and then the
// dialog is pinned to the left or top edge. Example: available 0..1919 and width 300 give a
// highest left of 1620, so a left of 1800 becomes 1620 and a left of -50 becomes 0.
void centre_on_owner(QWidget& dialog, const QWidget* owner) {
    const QWidget* over = owner ? owner->window() : nullptr;
    QScreen* screen = over && over->screen() ? over->screen() : QGuiApplication::primaryScreen();
    const QRect centre_of = over ? over->frameGeometry() : screen ? screen->availableGeometry() : QRect();
    QRect r(QPoint(0, 0), dialog.size());
    r.moveCenter(centre_of.center());
    // Kept on the screen when the owner lies partly beyond it.
    if (screen) {
        const QRect avail = screen->availableGeometry();
        r.moveLeft(std::clamp(r.left(), avail.left(), std::max(avail.left(), avail.right() + 1 - r.width())));
        r.moveTop(std::clamp(r.top(), avail.top(), std::max(avail.top(), avail.bottom() + 1 - r.height())));
    }
    dialog.move(r.topLeft());
}

// The background is painted first and the frame over it, and the message is drawn last so neither
// covers it.
void SkinMessageBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    skin::paint_default_background(p, skin::client_rect(rect()));
    skin::paint_dialog_frame(p, rect(), windowTitle(),
                             close_pressed_   ? skin::ButtonState::Pressed
                             : close_hovered_ ? skin::ButtonState::Hover
                                              : skin::ButtonState::Normal);
    skin::paint_message_text(p, text_rect_, text_);
}

// The close button is tested before the caption, so a press on it arms the button and starts no
// move.
void SkinMessageBox::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint at = e->position().toPoint();
    if (close_button_rect().contains(at)) {
        close_pressed_ = true;
        update(close_button_rect());
    } else if (skin::caption_rect(rect()).contains(at)) {
        // Moved by its caption like the skin's windows; by hand where the window
        // system does not do it.
        if (!windowHandle() || !windowHandle()->startSystemMove()) {
            dragging_ = true;
            drag_offset_ = e->globalPosition().toPoint() - pos();
        }
    }
}

// Hover changes arrive without a button held because the constructor turned on mouse tracking.
// Only a change of hover repaints the close button.
void SkinMessageBox::mouseMoveEvent(QMouseEvent* e) {
    if (dragging_) {
        move(e->globalPosition().toPoint() - drag_offset_);
        return;
    }
    const bool over = close_button_rect().contains(e->position().toPoint());
    if (over != close_hovered_) {
        close_hovered_ = over;
        update(close_button_rect());
    }
}

// The box closes only when the press began on the close button and the release is also over it.
// Releasing elsewhere just disarms the button.
void SkinMessageBox::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    dragging_ = false;
    const bool was_pressed = close_pressed_;
    close_pressed_ = false;
    update(close_button_rect());
    if (was_pressed && close_button_rect().contains(e->position().toPoint())) reject();
}

// Clears the hover when the pointer leaves, because no move event reports that.
void SkinMessageBox::leaveEvent(QEvent*) {
    if (!close_hovered_) return;
    close_hovered_ = false;
    update(close_button_rect());
}

// Enter accepts and Escape rejects no matter which child has focus. Every other key goes to
// QDialog.
void SkinMessageBox::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        accept();
        break;
    case Qt::Key_Escape:
        reject();
        break;
    default:
        QDialog::keyPressEvent(e);
    }
}

// exec runs a nested event loop, and the box on the stack is destroyed as soon as it returns.
void show_message_box(const QString& text, const QString& title, QWidget* owner) {
    SkinMessageBox box(text, title, owner);
    box.exec();
}

}  // namespace mf::qt
