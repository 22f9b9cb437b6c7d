// Widgets for the simple controls: each draws its model with the skin painter and turns
// mouse input into the model's user_* methods. A widget reads its model only while
// its window is open (`alive`); once the window has closed it draws nothing.
#pragma once

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <memory>

#include "backend/qt/skin_painter.h"
#include "runtime/controls.h"

namespace mf::qt {

// What every control widget shares: its model and the window's liveness.
class ControlWidget : public QWidget {
public:
    ControlWidget(Control& control, std::shared_ptr<const bool> alive, QWidget* parent);
    Control* control() const { return *alive_ ? control_ : nullptr; }

protected:
    // The model's alpha (0 once the window has closed).
    int alpha() const;
    // A painter for the widget that carries the alpha of the group box the control lies
    // in: the group's alpha covers the controls inside it, each painting its own part
    // (no offscreen pass over the whole group).
    void begin_paint(QPainter& p);
    // Normal, hovered, pressed or disabled, for the painter.
    skin::ButtonState state() const;
    bool hovered() const { return hovered_; }
    bool pressed() const { return pressed_; }
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    bool pressed_ = false;

private:
    Control* control_;
    std::shared_ptr<const bool> alive_;
    bool hovered_ = false;
};

class LabelWidget : public ControlWidget {
public:
    LabelWidget(Label& label, std::shared_ptr<const bool> alive, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
};

class ButtonWidget : public ControlWidget {
public:
    using ControlWidget::ControlWidget;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
};

class PictureButtonWidget : public ControlWidget {
public:
    using ControlWidget::ControlWidget;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    Bytes decoded_bytes_;
    QImage picture_;
};

class SliderWidget : public ControlWidget {
public:
    using ControlWidget::ControlWidget;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    Slider* slider() const { return static_cast<Slider*>(control()); }
    void move_thumb_to(int x);
};

class CheckBoxWidget : public ControlWidget {
public:
    using ControlWidget::ControlWidget;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
};

// The group box: the controls inside it are its child widgets; they paint with its
// alpha as well as their own.
class GroupBoxWidget : public ControlWidget {
public:
    using ControlWidget::ControlWidget;

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace mf::qt
