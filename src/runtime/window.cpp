/*
 * Keeps a window's controls in form order, loads a window by showing it and then raising its
 * events, and runs the image group. Image handles come from one process-wide table under a mutex,
 * so handles from different groups never collide. The table maps each handle to the picture stored
 * inside its group's vector. Drawing code looks pictures up by handle alone.
 */
#include "runtime/window.h"

#include <atomic>
#include <map>
#include <mutex>

#include "runtime/platform.h"
#include "text/encoding.h"

namespace mf {

// The window owns the control from here on; the returned reference points into the owned object.
Control& Window::add(std::unique_ptr<Control> control) {
    controls_.push_back(std::move(control));
    return *controls_.back();
}

// A linear scan in form order, so with duplicate names the first one wins.
Control* Window::find(std::string_view name) const {
    for (const auto& c : controls_) {
        if (c->name() == name) return c.get();
    }
    return nullptr;
}

Control& Window::control(std::string_view name) const {
    Control* c = find(name);
    if (!c) fatal_runtime_error(text_from_utf8("控件不存在: ") + text_from_utf8(name));
    return *c;
}

// The order is fixed: the backend shows the window first, then creation_complete runs, then
// resized runs once; either event may be unset.
void load_window(Platform& platform, Window& window) {
    platform.show_window(window);
    if (window.creation_complete) window.creation_complete();
    if (window.resized) window.resized();
}

// ---- the image group ----

namespace {

// Handles are process-wide so that two groups never hand out the same one.
struct HandleTable {
    std::mutex mutex;
    int next = 1;
    std::map<int, const Bytes*> pictures;
};

HandleTable& handle_table() {
    static HandleTable table;
    return table;
}

}  // namespace

void ImageGroup::create() {
    // Creating again empties the group and withdraws its old handles from the shared table.
    destroy();
}

int ImageGroup::load_from_bytes(const Bytes& picture, int index) {
    if (!decodes_ || !decodes_(picture)) return -1;
    auto& table = handle_table();
    std::lock_guard lock(table.mutex);
    int handle = table.next++;
    // Keeps the counter off -1 and 0, so no handle can be confused with the -1 of a bad index or
    // with 0.
    if (table.next == -1 || table.next == 0) table.next = 1;
    int count = static_cast<int>(pictures_.size());
    // The 1-based index maps to a vector slot, and any out-of-range index appends: with 3
    // pictures, index 2 gives slot 1 (returns 2), while index 0 or 7 gives slot 3 (returns 4).
    int at = index < 1 || index > count ? count : index - 1;
    // Entries hold the picture by value; the table points at it, so re-point all
    // after the vector has moved them.
    pictures_.insert(pictures_.begin() + at, Entry{handle, picture});
    for (auto& e : pictures_) table.pictures[e.handle] = &e.picture;
    return at + 1;
}

int ImageGroup::handle(int index) const {
    if (index < 1 || index > count()) return -1;
    return pictures_[static_cast<std::size_t>(index - 1)].handle;
}

const Bytes* ImageGroup::picture_of_handle(int handle) {
    auto& table = handle_table();
    std::lock_guard lock(table.mutex);
    auto it = table.pictures.find(handle);
    // The pointer aims into a group's vector, so it holds only until that group inserts or is
    // destroyed.
    return it == table.pictures.end() ? nullptr : it->second;
}

void ImageGroup::destroy() {
    auto& table = handle_table();
    std::lock_guard lock(table.mutex);
    // Only this group's handles are erased; other groups' entries stay in the table.
    for (auto& e : pictures_) table.pictures.erase(e.handle);
    pictures_.clear();
}

}  // namespace mf
