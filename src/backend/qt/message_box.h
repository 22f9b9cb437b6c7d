// The skin's message box: the caption bar, frame, colours and font of the skin's windows,
// the message and one button, no icon. Modal to its owner window and centred on it;
// Enter, Escape, the button and the caption's close button all close it.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QString>

#include "backend/qt/skin_painter.h"

namespace mf::qt {

class SkinMessageBox : public QDialog {
public:
    // `owner` null: modal to the whole program and centred on the screen.
    SkinMessageBox(const QString& text, const QString& title, QWidget* owner);

    QString text() const { return text_; }
    QPushButton* button() const { return button_; }
    QRect close_button_rect() const { return skin::close_button_rect(rect()); }
    // The rectangle the message is drawn in.
    QRect text_rect() const { return text_rect_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    QString text_;
    QPushButton* button_;
    QRect text_rect_;
    bool close_hovered_ = false, close_pressed_ = false;
    bool dragging_ = false;
    QPoint drag_offset_;
};

// Moves a dialog so that it stands centred on its owner's window (on the screen when
// there is none), inside the screen.
void centre_on_owner(QWidget& dialog, const QWidget* owner);

// Shows the box and returns once the user has closed it.
void show_message_box(const QString& text, const QString& title, QWidget* owner);

}  // namespace mf::qt
