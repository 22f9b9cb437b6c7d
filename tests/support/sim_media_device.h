// A scripted media device for tests: files open or fail by path, the position runs
// with the simulated clock while playing and stops at the length, and every command
// is logged with the virtual time it came at.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runtime/media_device.h"

namespace mf::test {

// The virtual clock, shared by the simulated platform and its devices.
struct SimClock {
    std::atomic<std::int64_t> now_ms{0};
};

// The media files the devices know: a path opens when it is listed here (or when
// `fallback` gives it a length), else the open fails.
class SimMediaLibrary {
public:
    void add(const Text& path, int length_ms);
    void remove(const Text& path);
    std::optional<int> length_of(const Text& path) const;
    // Asked for paths not listed; returns a length, or nothing for a failed open.
    std::function<std::optional<int>(const Text& path)> fallback;
    // Called at every open, before it is decided, on the calling thread (a test can
    // hold a worker thread here, e.g. with a SimGate).
    std::function<void(const Text& path)> on_open;

private:
    mutable std::mutex mutex_;
    std::map<std::string, int> lengths_;
};

struct SimMediaCommand {
    std::string op;  // open, close, play, pause, resume, stop, set_volume
    Text path;       // open
    int a = 0;       // play: from; set_volume: left
    int b = 0;       // set_volume: right
    bool ok = false;
    std::int64_t at_ms = 0;
};

class SimMediaDevice : public MediaDevice {
public:
    SimMediaDevice(std::shared_ptr<SimClock> clock, std::shared_ptr<SimMediaLibrary> library);

    bool open(const Text& path) override;
    void close() override;
    bool is_open() const override;
    bool play(int from_ms) override;
    bool pause() override;
    bool resume() override;
    bool stop() override;
    int position_ms() override;
    int length_ms() override;
    bool set_volume(int left, int right) override;
    bool volume(int& left, int& right) override;

    enum class State { Closed, Stopped, Playing, Paused };
    State state() const;
    Text open_path() const;
    std::vector<SimMediaCommand> commands() const;
    // Only the commands of one kind, e.g. "set_volume".
    std::vector<SimMediaCommand> commands(const std::string& op) const;
    void clear_commands();

private:
    int position_locked() const;
    void log(SimMediaCommand c);

    std::shared_ptr<SimClock> clock_;
    std::shared_ptr<SimMediaLibrary> library_;
    mutable std::mutex mutex_;
    State state_ = State::Closed;
    Text path_;
    int length_ = 0;
    int base_ = 0;                  // position when last started, paused or stopped
    std::int64_t started_at_ = 0;   // virtual time of the last start
    int left_ = 1000, right_ = 1000;
    std::vector<SimMediaCommand> log_;
};

}  // namespace mf::test
