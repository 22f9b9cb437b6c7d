// Control models: the properties and events of every control of the two window forms,
// as plain C++. A backend (Qt, or the tests' simulated runtime) draws them and turns
// input into their events; the player's handlers read and write them.
//
// Rules every control keeps:
// - Controls live on the window thread and are only touched there.
// - Writing a property never raises one of the control's events; it tells the backend
//   through `changed` so it can move, resize or repaint.
// - Events are raised by the backend through the `user_*` input methods, which apply
//   the control's own input rules (a slider clamps, a check box toggles first, the list
//   works out RowClicked) and then call the bound handler, if any.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "text/text.h"

namespace mf {

enum class ControlType {
    Window,        // the window itself (not a control of its form)
    WindowSkin,    // WindowEx
    Label,         // LabelEx
    Button,        // ButtonEx
    PictureButton, // PictureEx
    Slider,        // SliderbarEx
    CheckBox,      // ChoiceboxEx
    GroupBox,      // MinutesboxEx
    List,          // SuperlistboxEx
    Timer,
    MediaPlay,
    DropTarget,
    FileDialog,    // CommonDlg
};

// What changed, so a backend can do no more than it must.
enum class Change { Geometry, Visibility, Content, Alpha, Rows };

class Control {
public:
    Control(ControlType type, std::string name, std::string form_name)
        : type_(type), name_(std::move(name)), form_name_(std::move(form_name)) {}
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    ControlType type() const { return type_; }
    // The name the player's code uses (e.g. "PlaylistView").
    const std::string& name() const { return name_; }
    // The name in the window form (UTF-8, e.g. "超级列表框EX1").
    const std::string& form_name() const { return form_name_; }
    // The group box this control lies in (positions are relative to it), or nullptr.
    Control* parent() const { return parent_; }
    void set_parent(Control* parent) { parent_ = parent; }

    // Common properties: place and size in pixels, relative to the parent.
    int left() const { return left_; }
    int top() const { return top_; }
    int width() const { return width_; }
    int height() const { return height_; }
    void set_left(int v) { set(left_, v, Change::Geometry); }
    void set_top(int v) { set(top_, v, Change::Geometry); }
    // Negative sizes are written as 0.
    void set_width(int v) { set(width_, v < 0 ? 0 : v, Change::Geometry); }
    void set_height(int v) { set(height_, v < 0 ? 0 : v, Change::Geometry); }
    void set_geometry(int left, int top, int width, int height) {
        left_ = left, top_ = top, width_ = width < 0 ? 0 : width, height_ = height < 0 ? 0 : height;
        notify(Change::Geometry);
    }
    bool visible() const { return visible_; }
    void set_visible(bool v) { set(visible_, v, Change::Visibility); }
    bool disabled() const { return disabled_; }
    void set_disabled(bool v) { set(disabled_, v, Change::Visibility); }
    // 0 fully transparent .. 255 opaque; stored as given, drawn clamped.
    int alpha() const { return alpha_; }
    void set_alpha(int v) { set(alpha_, v, Change::Alpha); }

    // Set by the backend: called after every property write.
    std::function<void(Control&, Change)> changed;

protected:
    template <class T>
    void set(T& field, const T& value, Change what) {
        if (field == value) return;
        field = value;
        notify(what);
    }
    void notify(Change what) {
        if (changed) changed(*this, what);
    }

private:
    ControlType type_;
    std::string name_;
    std::string form_name_;
    Control* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    bool disabled_ = false;
    int alpha_ = 255;
};

// WindowEx: the window's skin, caption bar and background.
class WindowSkin : public Control {
public:
    using Control::Control;
    const Text& caption() const { return caption_; }
    void set_caption(const Text& v) { set(caption_, v, Change::Content); }
    // Either the bytes of a picture file, or the skin's own 4-byte reference to its
    // default background (what the form holds).
    const Bytes& background_picture() const { return background_; }
    void set_background_picture(const Bytes& v) { set(background_, v, Change::Content); }
    // 1: the picture is drawn unchanged; 0: the skin's own blended drawing.
    int plain_background() const { return plain_; }
    void set_plain_background(int v) { set(plain_, v, Change::Content); }

private:
    Text caption_;
    Bytes background_;
    int plain_ = 0;
};

// LabelEx. Shown and hidden through its own `element_visible`, not the common `visible`.
class Label : public Control {
public:
    using Control::Control;
    const Text& caption() const { return caption_; }
    void set_caption(const Text& v) { set(caption_, v, Change::Content); }
    bool element_visible() const { return element_visible_; }
    void set_element_visible(bool v) { set(element_visible_, v, Change::Visibility); }
    // A Windows colour value: red in the lowest byte, then green, then blue.
    int text_color() const { return text_color_; }
    void set_text_color(int v) { set(text_color_, v, Change::Content); }

private:
    Text caption_;
    bool element_visible_ = true;
    int text_color_ = 0;
};

// ButtonEx.
class Button : public Control {
public:
    using Control::Control;
    const Text& caption() const { return caption_; }
    void set_caption(const Text& v) { set(caption_, v, Change::Content); }
    std::function<void()> clicked;
    void user_click() {
        if (clicked) clicked();
    }

private:
    Text caption_;
};

// PictureEx: a picture that takes mouse buttons.
class PictureButton : public Control {
public:
    using Control::Control;
    const Bytes& picture() const { return picture_; }
    void set_picture(const Bytes& v) { set(picture_, v, Change::Content); }
    std::function<void(int x, int y)> left_button_up;
    void user_left_button_up(int x, int y) {
        if (left_button_up) left_button_up(x, y);
    }

private:
    Bytes picture_;
};

// SliderbarEx: a thumb between minimum and maximum, and two bands.
class Slider : public Control {
public:
    using Control::Control;
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    int position() const { return position_; }
    int band_start() const { return band_start_; }
    int band_end() const { return band_end_; }
    // A new range pulls the thumb inside it, as a track bar does (no event).
    void set_minimum(int v) {
        set(minimum_, v, Change::Content);
        set_position(position_);
    }
    void set_maximum(int v) {
        set(maximum_, v, Change::Content);
        set_position(position_);
    }
    // Clamped to minimum..maximum.
    void set_position(int v) { set(position_, clamp(v), Change::Content); }
    void set_band_start(int v) { set(band_start_, v, Change::Content); }
    void set_band_end(int v) { set(band_end_, v, Change::Content); }

    std::function<void()> position_changed;
    std::function<void(int x, int y)> left_button_down;
    std::function<void(int x, int y)> left_button_up;

    // The user pressed the thumb or the track (down), dragged it (move) and let go (up).
    // A move to a new position sets it and raises position_changed.
    void user_press(int x, int y) {
        if (left_button_down) left_button_down(x, y);
    }
    void user_move_to(int position) {
        int p = clamp(position);
        if (p == position_) return;
        set_position(p);
        if (position_changed) position_changed();
    }
    void user_release(int x, int y) {
        if (left_button_up) left_button_up(x, y);
    }

private:
    int clamp(int v) const {
        int lo = minimum_ < maximum_ ? minimum_ : maximum_;
        int hi = minimum_ < maximum_ ? maximum_ : minimum_;
        return v < lo ? lo : v > hi ? hi : v;
    }
    int minimum_ = 0, maximum_ = 100, position_ = 0, band_start_ = 0, band_end_ = 100;
};

// ChoiceboxEx: a check box with a caption.
class CheckBox : public Control {
public:
    using Control::Control;
    const Text& caption() const { return caption_; }
    void set_caption(const Text& v) { set(caption_, v, Change::Content); }
    bool check_state() const { return checked_; }
    void set_check_state(bool v) { set(checked_, v, Change::Content); }
    // Raised after the click has toggled the state.
    std::function<void()> clicked;
    void user_click() {
        set_check_state(!checked_);
        if (clicked) clicked();
    }

private:
    Text caption_;
    bool checked_ = false;
};

// MinutesboxEx: a group box; the controls inside it are placed relative to it, and
// its alpha covers them.
class GroupBox : public Control {
public:
    using Control::Control;
    const Text& caption() const { return caption_; }
    void set_caption(const Text& v) { set(caption_, v, Change::Content); }

private:
    Text caption_;
};

// Timer: ticks every `tick_interval` ms on the window thread. Writing the period it
// already has changes nothing (a running timer keeps its phase); another value
// restarts it with that period; 0 or less stops it. Missed ticks are not made up.
class Timer : public Control {
public:
    using Control::Control;
    int tick_interval() const { return interval_; }
    void set_tick_interval(int v) {
        if (v < 0) v = 0;
        if (v == interval_) return;
        interval_ = v;
        if (restart) restart(v);
    }
    std::function<void()> tick;
    // Set by the backend: (re)start with the period, or stop for 0.
    std::function<void(int)> restart;
    void fire() {
        if (tick) tick();
    }

private:
    int interval_ = 0;
};

// DropTarget: reports the paths of files dropped on its window: one path alone, or
// several, each followed by CR LF.
class DropTarget : public Control {
public:
    using Control::Control;
    bool registered() const { return registered_; }
    void register_window() { registered_ = true; }
    std::function<void(const Text& dropped)> files_dropped;
    void user_drop(const Text& dropped) {
        if (registered_ && files_dropped) files_dropped(dropped);
    }

private:
    bool registered_ = false;
};

// One choice of an open-file dialog's filter: its description and its patterns.
struct DialogFilterEntry {
    Text description;
    std::vector<Text> patterns;  // e.g. "*.png"
};

// CommonDlg, used as an open-file dialog.
class FileDialog : public Control {
public:
    using Control::Control;
    Text dialog_title;
    // "description|pattern;pattern|description|pattern..." pairs.
    Text dialog_filter;
    Text dialog_file_name;
    // The filter's pairs, split character by character (a '|' or ';' that is the
    // second byte of a double-byte character splits nothing); patterns trimmed; a
    // description without patterns is dropped.
    std::vector<DialogFilterEntry> filter_entries() const;
};

}  // namespace mf
