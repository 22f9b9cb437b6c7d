// Windows loaded from their forms, the image group, and the MediaPlay control.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/controls.h"
#include "runtime/fatal.h"
#include "runtime/list_control.h"
#include "runtime/media_play.h"

namespace mf {

class Platform;

// The MediaPlay control of a form: a media device for the window.
class MediaPlayControl : public Control {
public:
    MediaPlayControl(std::string name, std::string form_name, std::unique_ptr<MediaDevice> device)
        : Control(ControlType::MediaPlay, std::move(name), std::move(form_name)), media(std::move(device)) {}
    MediaPlay media;
};

// A window and the controls of its form. The window's own size is its common
// width/height (OuterWidth/OuterHeight), its place left/top on the screen.
class Window : public Control {
public:
    Window(std::string name, std::string form_name) : Control(ControlType::Window, std::move(name), std::move(form_name)) {}

    const Text& title() const { return title_; }
    void set_title(const Text& v) { set(title_, v, Change::Content); }
    // The system handle of the window (0 until a backend shows it).
    std::intptr_t handle() const { return handle_; }
    void set_handle(std::intptr_t h) { handle_ = h; }

    // The smallest size the user may give the window (0 x 0: no limit).
    int minimum_width() const { return minimum_width_; }
    int minimum_height() const { return minimum_height_; }
    void set_minimum_size(int w, int h) {
        if (w == minimum_width_ && h == minimum_height_) return;
        minimum_width_ = w, minimum_height_ = h;
        notify(Change::Geometry);
    }

    // Controls in form order.
    const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }
    Control& add(std::unique_ptr<Control> control);
    // The control of that name and type; a missing one is a fatal run-time error.
    Control& control(std::string_view name) const;
    // The control of that name, or nullptr.
    Control* find(std::string_view name) const;
    template <class T>
    T& get(std::string_view name) const;

    // Events of the window.
    std::function<void()> creation_complete;
    std::function<void()> resized;
    std::function<void()> destroying;

    // Input from the backend: the user resized the window to w x h.
    void user_resize(int w, int h) {
        set_geometry(left(), top(), w, h);
        if (resized) resized();
    }

private:
    Text title_;
    std::intptr_t handle_ = 0;
    int minimum_width_ = 0, minimum_height_ = 0;
    std::vector<std::unique_ptr<Control>> controls_;
};

// GroupphotoEx: the image group that holds the list's cell pictures.
class ImageGroup {
public:
    // `decodes` tells whether bytes are a picture the backend can draw.
    explicit ImageGroup(std::function<bool(const Bytes&)> decodes) : decodes_(std::move(decodes)) {}

    // Empties the group and makes it ready.
    void create();
    // Decodes the picture into the group at `index` (1-based); an index past the
    // count appends. Returns the index where it now lies, -1 when it does not decode.
    int load_from_bytes(const Bytes& picture, int index);
    int count() const { return static_cast<int>(pictures_.size()); }
    // The image handle of the picture at `index`; -1 outside 1..count. Handles are
    // unique across groups and never 0 or -1.
    int handle(int index) const;
    // The picture behind a handle, for drawing; nullptr for an unknown handle.
    static const Bytes* picture_of_handle(int handle);
    // Releases every picture and the group.
    void destroy();
    ~ImageGroup() { destroy(); }

private:
    struct Entry {
        int handle;
        Bytes picture;
    };
    std::function<bool(const Bytes&)> decodes_;
    std::vector<Entry> pictures_;
};

// Loads a window built from its form (build_window) the way the run time loads a
// form: `platform.show_window`, then `creation_complete`, then `resized` once.
void load_window(Platform& platform, Window& window);

template <class T>
T& Window::get(std::string_view name) const {
    auto* typed = dynamic_cast<T*>(&control(name));
    if (!typed) fatal_runtime_error(Text("control of the wrong type: ") + Text(std::string(name)));
    return *typed;
}

}  // namespace mf
