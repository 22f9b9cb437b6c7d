#include "backend/qt/control_widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "backend/qt/look.h"
#include "backend/qt/qt_text.h"

namespace mf::qt {

ControlWidget::ControlWidget(Control& control, std::shared_ptr<const bool> alive, QWidget* parent)
    : QWidget(parent), control_(&control), alive_(std::move(alive)) {}

qreal ControlWidget::opacity() const {
    Control* c = control();
    return c ? std::clamp(c->alpha(), 0, 255) / 255.0 : 0.0;
}

void ControlWidget::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void ControlWidget::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

// ---- label ----

LabelWidget::LabelWidget(Label& label, std::shared_ptr<const bool> alive, QWidget* parent)
    : ControlWidget(label, std::move(alive), parent) {
    // Labels take no input: what lies under them (the list) gets the mouse.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LabelWidget::paintEvent(QPaintEvent*) {
    auto* label = static_cast<Label*>(control());
    if (!label) return;
    QPainter p(this);
    p.setOpacity(opacity());
    look::paint_label(p, rect(), to_qstring(label->caption()), label->text_color());
}

// ---- button ----

void ButtonWidget::paintEvent(QPaintEvent*) {
    auto* button = static_cast<Button*>(control());
    if (!button) return;
    QPainter p(this);
    p.setOpacity(opacity());
    look::paint_button(p, rect(), to_qstring(button->caption()), hovered(), pressed_);
}

void ButtonWidget::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    update();
}

void ButtonWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    update();
    if (auto* button = static_cast<Button*>(control()); button && rect().contains(e->position().toPoint()))
        button->user_click();
}

// ---- picture button ----

void PictureButtonWidget::paintEvent(QPaintEvent*) {
    auto* button = static_cast<PictureButton*>(control());
    if (!button) return;
    if (!(button->picture() == decoded_bytes_)) {
        decoded_bytes_ = button->picture();
        picture_ = look::picture_from_bytes(decoded_bytes_);
    }
    QPainter p(this);
    p.setOpacity(opacity());
    look::paint_picture_button(p, rect(), picture_, hovered(), pressed_);
}

void PictureButtonWidget::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    update();
}

void PictureButtonWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    update();
    QPoint at = e->position().toPoint();
    if (auto* button = static_cast<PictureButton*>(control()); button && rect().contains(at))
        button->user_left_button_up(at.x(), at.y());
}

// ---- slider ----

void SliderWidget::paintEvent(QPaintEvent*) {
    Slider* s = slider();
    if (!s) return;
    QPainter p(this);
    p.setOpacity(opacity());
    look::paint_slider(p, rect(), s->minimum(), s->maximum(), s->position(), s->band_start(), s->band_end());
}

void SliderWidget::move_thumb_to(int x) {
    if (Slider* s = slider()) s->user_move_to(look::slider_position_at(rect(), s->minimum(), s->maximum(), x));
}

void SliderWidget::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !slider()) return;
    pressed_ = true;
    QPoint at = e->position().toPoint();
    slider()->user_press(at.x(), at.y());
    move_thumb_to(at.x());
}

void SliderWidget::mouseMoveEvent(QMouseEvent* e) {
    if (pressed_) move_thumb_to(e->position().toPoint().x());
}

void SliderWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    QPoint at = e->position().toPoint();
    move_thumb_to(at.x());
    if (Slider* s = slider()) s->user_release(at.x(), at.y());
}

// ---- check box ----

void CheckBoxWidget::paintEvent(QPaintEvent*) {
    auto* box = static_cast<CheckBox*>(control());
    if (!box) return;
    QPainter p(this);
    p.setOpacity(opacity());
    look::paint_check_box(p, rect(), to_qstring(box->caption()), box->check_state(), hovered());
}

void CheckBoxWidget::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) pressed_ = true;
}

void CheckBoxWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    if (auto* box = static_cast<CheckBox*>(control()); box && rect().contains(e->position().toPoint()))
        box->user_click();
}

// ---- group box ----

void GroupBoxWidget::paintEvent(QPaintEvent*) {
    auto* group = static_cast<GroupBox*>(control());
    if (!group) return;
    QPainter p(this);
    look::paint_group_box(p, rect(), to_qstring(group->caption()));
}

}  // namespace mf::qt
