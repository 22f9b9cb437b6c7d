/*
 * Simulates a media player over a shared virtual clock and a library of known paths: open looks
 * the path up in the library, and the position is computed on demand from the clock rather than
 * advanced by a timer. Each device guards its state with its own mutex, and the library has a
 * separate one. Every command, whether it succeeds or not, is appended to a log with the virtual
 * time it was issued at.
 */
#include "support/sim_media_device.h"

#include <algorithm>

namespace mf::test {

void SimMediaLibrary::add(const Text& path, int length_ms) {
    std::lock_guard lock(mutex_);
    // Adding a path that is already listed replaces its length.
    lengths_[path.bytes()] = length_ms;
}

void SimMediaLibrary::remove(const Text& path) {
    std::lock_guard lock(mutex_);
    lengths_.erase(path.bytes());
}

std::optional<int> SimMediaLibrary::length_of(const Text& path) const {
    {
        std::lock_guard lock(mutex_);
        if (auto it = lengths_.find(path.bytes()); it != lengths_.end()) return it->second;
    }
    // The lock is released before the fallback runs, so a fallback may itself call add or remove
    // without deadlocking on the library's mutex.
    if (fallback) return fallback(path);
    return std::nullopt;
}

SimMediaDevice::SimMediaDevice(std::shared_ptr<SimClock> clock, std::shared_ptr<SimMediaLibrary> library)
    : clock_(std::move(clock)), library_(std::move(library)) {}

void SimMediaDevice::log(SimMediaCommand c) {
    // Every command calls this with mutex_ held, so log_ is only touched under the lock; any at_ms
    // the caller set is overwritten.
    c.at_ms = clock_->now_ms;
    log_.push_back(std::move(c));
}

bool SimMediaDevice::open(const Text& path) {
    // Runs before the device's lock is taken, so a test that blocks a thread here does not hold up
    // state() or commands() called from other threads.
    if (library_->on_open) library_->on_open(path);
    std::optional<int> length = library_->length_of(path);
    std::lock_guard lock(mutex_);
    // The earlier file is dropped first, so a failed open leaves the device Closed even if it was
    // open before.
    state_ = State::Closed;
    path_ = Text();
    bool ok = length.has_value() && !path.empty();
    if (ok) {
        state_ = State::Stopped;
        path_ = path;
        // A negative length from the library becomes 0; each successful open starts at position 0
        // with full volume on both channels.
        length_ = std::max(0, *length);
        base_ = 0;
        left_ = right_ = 1000;
    }
    log({"open", path, 0, 0, ok});
    return ok;
}

void SimMediaDevice::close() {
    std::lock_guard lock(mutex_);
    log({"close", {}, 0, 0, state_ != State::Closed});
    state_ = State::Closed;
    path_ = Text();
}

bool SimMediaDevice::is_open() const {
    std::lock_guard lock(mutex_);
    return state_ != State::Closed;
}

int SimMediaDevice::position_locked() const {
    if (state_ == State::Closed) return -1;
    if (state_ != State::Playing) return base_;
    // While playing, the position is the start offset plus the virtual time elapsed, capped at the
    // length: base 2000, started at 10000 and now 13500 gives 5500, which reads as 5000 for a 5000
    // ms file.
    std::int64_t p = base_ + (clock_->now_ms - started_at_);
    return static_cast<int>(std::min<std::int64_t>(p, length_));
}

bool SimMediaDevice::play(int from_ms) {
    std::lock_guard lock(mutex_);
    // -1 means play from the current position; on a closed device that position is -1, so the
    // check below fails.
    int from = from_ms == -1 ? position_locked() : from_ms;
    bool ok = state_ != State::Closed && from >= 0 && from <= length_;
    if (ok) {
        base_ = from;
        started_at_ = clock_->now_ms;
        state_ = State::Playing;
    }
    log({"play", {}, from_ms, 0, ok});
    return ok;
}

bool SimMediaDevice::pause() {
    std::lock_guard lock(mutex_);
    // Pausing a device that is already paused succeeds and changes nothing; base_ freezes the
    // position reached so far.
    bool ok = state_ == State::Playing || state_ == State::Paused;
    if (state_ == State::Playing) {
        base_ = position_locked();
        state_ = State::Paused;
    }
    log({"pause", {}, 0, 0, ok});
    return ok;
}

bool SimMediaDevice::resume() {
    std::lock_guard lock(mutex_);
    bool ok = state_ == State::Playing || state_ == State::Paused;
    // base_ still holds the paused position, so restarting the time reference makes playback
    // continue from there.
    if (state_ == State::Paused) {
        started_at_ = clock_->now_ms;
        state_ = State::Playing;
    }
    log({"resume", {}, 0, 0, ok});
    return ok;
}

bool SimMediaDevice::stop() {
    std::lock_guard lock(mutex_);
    bool ok = state_ != State::Closed;
    if (ok) {
        state_ = State::Stopped;
        base_ = 0;
    }
    log({"stop", {}, 0, 0, ok});
    return ok;
}

int SimMediaDevice::position_ms() {
    std::lock_guard lock(mutex_);
    return position_locked();
}

int SimMediaDevice::length_ms() {
    std::lock_guard lock(mutex_);
    return state_ == State::Closed ? 0 : length_;
}

bool SimMediaDevice::set_volume(int left, int right) {
    std::lock_guard lock(mutex_);
    bool ok = state_ != State::Closed;
    if (ok) {
        left_ = std::clamp(left, 0, 1000);
        right_ = std::clamp(right, 0, 1000);
    }
    // The log keeps the requested values, not the clamped ones.
    log({"set_volume", {}, left, right, ok});
    return ok;
}

bool SimMediaDevice::volume(int& left, int& right) {
    std::lock_guard lock(mutex_);
    if (state_ == State::Closed) {
        left = right = 0;
        return false;
    }
    left = left_;
    right = right_;
    return true;
}

SimMediaDevice::State SimMediaDevice::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

Text SimMediaDevice::open_path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

std::vector<SimMediaCommand> SimMediaDevice::commands() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can go through it while the device keeps logging.
    return log_;
}

std::vector<SimMediaCommand> SimMediaDevice::commands(const std::string& op) const {
    std::lock_guard lock(mutex_);
    std::vector<SimMediaCommand> out;
    for (const auto& c : log_) {
        if (c.op == op) out.push_back(c);
    }
    return out;
}

void SimMediaDevice::clear_commands() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

}  // namespace mf::test
