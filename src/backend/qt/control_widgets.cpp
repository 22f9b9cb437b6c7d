/*
 * Qt widgets that paint the player's skin controls and pass mouse input to them. Every handler
 * asks control() afresh and does nothing when it returns null. Painting starts in begin_paint,
 * which sets the parent's opacity. A skin paint call follows, with a state built from the enabled,
 * pressed and hovered flags. Buttons and check boxes act on a left release that ends a press and
 * falls inside the widget. The slider reports the press, each move while pressed, and the release,
 * and turns x into a value through the skin.
 */
#include "backend/qt/control_widgets.h"

#include <QMouseEvent>
#include <QPainter>

#include "backend/qt/picture.h"
#include "backend/qt/qt_text.h"

namespace mf::qt {

ControlWidget::ControlWidget(Control& control, std::shared_ptr<const bool> alive, QWidget* parent)
    : QWidget(parent), control_(&control), alive_(std::move(alive)) {}

int ControlWidget::alpha() const {
    Control* c = control();
    // 0 when the control is gone.
    return c ? c->alpha() : 0;
}

void ControlWidget::begin_paint(QPainter& p) {
    p.begin(this);
    Control* c = control();
    // The painter's opacity comes from the parent's alpha. The control's own alpha goes to each
    // skin paint call.
    if (c && c->parent()) p.setOpacity(skin::opacity_of_alpha(c->parent()->alpha()));
}

skin::ButtonState ControlWidget::state() const {
    // Disabled wins over pressed, and pressed over hover, so a disabled widget never looks pressed
    // even if pressed_ stayed set.
    if (!isEnabled()) return skin::ButtonState::Disabled;
    if (pressed_) return skin::ButtonState::Pressed;
    return hovered_ ? skin::ButtonState::Hover : skin::ButtonState::Normal;
}

void ControlWidget::enterEvent(QEnterEvent*) {
    hovered_ = true;
    // The repaint shows the hover state.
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
    QPainter p;
    begin_paint(p);
    // The caption is cut to as many characters as the skin says fit in the width.
    skin::paint_label(p, rect(), to_qstring_prefix(label->caption(), skin::most_chars_shown(width())),
                      skin::colour_of_value(label->text_color()), alpha());
}

// ---- button ----

void ButtonWidget::paintEvent(QPaintEvent*) {
    auto* button = static_cast<Button*>(control());
    if (!button) return;
    QPainter p;
    begin_paint(p);
    skin::paint_push_button(p, rect(), to_qstring(button->caption()), state(), alpha());
}

void ButtonWidget::mousePressEvent(QMouseEvent* e) {
    // Only the left button presses. Others are ignored here and on release.
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    update();
}

void ButtonWidget::mouseReleaseEvent(QMouseEvent* e) {
    // A release with no press before it does nothing.
    if (e->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    update();
    // The click counts only when the release is inside the rect. Dragging off and releasing
    // cancels it, though pressed_ is still cleared.
    if (auto* button = static_cast<Button*>(control()); button && rect().contains(e->position().toPoint()))
        button->user_click();
}

// ---- picture button ----

void PictureButtonWidget::paintEvent(QPaintEvent*) {
    auto* button = static_cast<PictureButton*>(control());
    if (!button) return;
    // Bytes are decoded only when they differ from the last decoded ones, so repaints reuse
    // picture_.
    if (!(button->picture() == decoded_bytes_)) {
        decoded_bytes_ = button->picture();
        picture_ = decode_picture(decoded_bytes_);
    }
    QPainter p;
    begin_paint(p);
    skin::paint_picture_button(p, rect(), picture_, state(), alpha());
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
    // The release point is passed in the widget's own coordinates.
    if (auto* button = static_cast<PictureButton*>(control()); button && rect().contains(at))
        button->user_left_button_up(at.x(), at.y());
}

// ---- slider ----

namespace {

skin::SliderValues values_of(const Slider& s) {
    return {s.minimum(), s.maximum(), s.position(), s.band_start(), s.band_end()};
}

}  // namespace

void SliderWidget::paintEvent(QPaintEvent*) {
    Slider* s = slider();
    if (!s) return;
    QPainter p;
    begin_paint(p);
    skin::paint_slider(p, rect(), values_of(*s), state(), alpha());
}

void SliderWidget::move_thumb_to(int x) {
    // The skin maps x to a value with the same rect and values it paints with, so the thumb
    // follows the pointer.
    if (Slider* s = slider()) s->user_move_to(skin::slider_value_at(rect(), values_of(*s), x));
}

void SliderWidget::mousePressEvent(QMouseEvent* e) {
    // With no slider, pressed_ stays false, so later moves and the release are ignored.
    if (e->button() != Qt::LeftButton || !slider()) return;
    pressed_ = true;
    update();
    QPoint at = e->position().toPoint();
    // The press is reported before the thumb jumps to the pointer.
    slider()->user_press(at.x(), at.y());
    move_thumb_to(at.x());
}

void SliderWidget::mouseMoveEvent(QMouseEvent* e) {
    if (pressed_) move_thumb_to(e->position().toPoint().x());
}

void SliderWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    update();
    QPoint at = e->position().toPoint();
    // The value at the release point is applied before user_release, so the release sees it.
    move_thumb_to(at.x());
    if (Slider* s = slider()) s->user_release(at.x(), at.y());
}

// ---- check box ----

void CheckBoxWidget::paintEvent(QPaintEvent*) {
    auto* box = static_cast<CheckBox*>(control());
    if (!box) return;
    QPainter p;
    begin_paint(p);
    skin::paint_check_box(p, rect(), to_qstring(box->caption()), box->check_state(), state(), alpha());
}

void CheckBoxWidget::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    update();
}

void CheckBoxWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    update();
    // The click counts only on a release inside the rect, as for buttons.
    if (auto* box = static_cast<CheckBox*>(control()); box && rect().contains(e->position().toPoint()))
        box->user_click();
}

// ---- group box ----

void GroupBoxWidget::paintEvent(QPaintEvent*) {
    auto* group = static_cast<GroupBox*>(control());
    if (!group) return;
    QPainter p;
    begin_paint(p);
    skin::paint_group_box(p, rect(), to_qstring(group->caption()), alpha());
}

}  // namespace mf::qt
