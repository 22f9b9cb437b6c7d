// The MediaPlay control: the player's view of its media device, with the control's
// own pause toggle and volume in percent.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/media_device.h"

namespace mf {

class MediaPlay {
public:
    explicit MediaPlay(std::unique_ptr<MediaDevice> device) : device_(std::move(device)) {}

    // Keeps the window for a video picture; sound is not affected.
    void set_window(std::intptr_t handle) { window_ = handle; }
    std::intptr_t window() const { return window_; }

    bool open(const Text& path) { return device_->open(path); }
    void close() { device_->close(); }
    bool is_open() const { return device_->is_open(); }

    // From `from_ms`, or from the current position when -1. Clears the pause toggle
    // even when the device refuses, so the next toggle pauses.
    bool play(int from_ms) {
        paused_ = false;
        return device_->play(from_ms);
    }
    // Pauses when the toggle is clear, resumes when it is set; the toggle flips in
    // either case, also when no device is open.
    bool toggle_pause() {
        paused_ = !paused_;
        if (!device_->is_open()) return false;
        return paused_ ? device_->pause() : device_->resume();
    }
    bool paused_toggle() const { return paused_; }

    bool stop() { return device_->stop(); }
    int position_ms() { return device_->position_ms(); }
    int length_ms() { return device_->length_ms(); }
    int length_seconds() { return device_->length_ms() / 1000; }

    // Percent per channel; a channel outside 0 to 100 is not sent.
    void set_volume(int left, int right) {
        auto valid = [](int v) { return v >= 0 && v <= 100; };
        if (!valid(left) && !valid(right)) return;
        int l = 0, r = 0;
        device_->volume(l, r);
        device_->set_volume(valid(left) ? left * 10 : l, valid(right) ? right * 10 : r);
    }
    // Percent per channel (device units / 10, truncated); 0 with no device open.
    void get_volume(int& left, int& right) {
        int l = 0, r = 0;
        if (!device_->volume(l, r)) l = r = 0;
        left = l / 10;
        right = r / 10;
    }

    MediaDevice& device() { return *device_; }

private:
    std::unique_ptr<MediaDevice> device_;
    bool paused_ = false;
    std::intptr_t window_ = 0;
};

}  // namespace mf
