// What a backend provides to the player: the window thread (posting, timers, the
// message loop, the uptime clock), windows on screen, the media device, picture
// decoding, message boxes and the file dialog. The Qt + GStreamer program and the
// tests' simulated runtime implement it.
#pragma once

#include <functional>
#include <memory>

#include "runtime/media_device.h"
#include "runtime/window.h"
#include "text/text.h"

namespace mf {

class Platform {
public:
    virtual ~Platform() = default;

    // ---- the window thread ----
    // Runs `task` on the window thread after what is already queued; callable from
    // any thread. Tasks posted from one thread run in the order posted.
    virtual void post(std::function<void()> task) = 0;
    // Milliseconds of a monotonic clock as a signed 32-bit number (it wraps).
    virtual int tick_count_ms() = 0;
    // Returns once `ms` have passed, running the window thread's pending events
    // meanwhile; returns at once for 0 or less.
    virtual void delay_with_events(int ms) = 0;
    // The calling (worker) thread waits; no events are run.
    virtual void sleep_milliseconds(int ms) = 0;
    // Runs events until the last window is gone; returns the exit code.
    virtual int run_message_loop() = 0;

    // ---- windows ----
    // Shows a window built from its form: connects its timers (those with a period
    // start now), gives it a handle and makes its controls visible on screen; returns
    // at once. Showing a window already shown does nothing. load_window (window.h)
    // calls it and then raises CreationComplete and Resized.
    virtual void show_window(Window& window) = 0;
    // Restores a minimised window, else makes it the active one.
    virtual void activate_window(Window& window) = 0;
    // Closes the window: raises its destroying event (its timers still run while the
    // handler waits in delay_with_events), then stops its timers and removes it from
    // the screen. The Window object stays; it may be destroyed afterwards.
    virtual void close_window(Window& window) = 0;

    // ---- services ----
    virtual std::unique_ptr<MediaDevice> create_media_device() = 0;
    // True when the bytes are a picture that can be drawn (PNG, JPEG, GIF, ICO, BMP, CUR).
    virtual bool picture_decodes(const Bytes& picture) = 0;
    // A modal box with one button to close it and no icon; returns once closed.
    virtual void message_box(const Text& text, const Text& title) = 0;
    // The open-file dialog with the control's title, filter and proposed file name.
    // True on OK, with dialog_file_name the chosen full path; false on cancel.
    virtual bool open_file_dialog(FileDialog& dialog) = 0;
};

}  // namespace mf
