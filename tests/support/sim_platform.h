// The simulated runtime the player's tests run on: a virtual clock and the window
// thread's scheduler, scripted media devices, recorded message boxes and scripted
// dialog answers. No display, no sound, no real waiting.
//
// Time only moves when the test says so (advance) or a handler waits
// (delay_with_events). The thread that creates the SimPlatform is the window
// thread: handlers, timer ticks and posted tasks run on it, one at a time.
//
// Worker threads (WorkerThread) run for real, but deterministically against the
// virtual clock: before the clock moves, the simulation waits until every worker
// has finished or is parked, in sleep_milliseconds (until the clock reaches its wake
// time) or at a SimGate, and runs every task they posted, in order. So a worker's
// work between two sleeps happens "at once" in virtual time. A worker asked to stop
// (WorkerThread::stop_and_join, or its destructor) returns from a sleep or a gate at
// once, so joining a sleeping worker never hangs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "runtime/platform.h"
#include "support/sim_media_device.h"

namespace mf::test {

class SimPlatform : public Platform {
public:
    // `start_tick`: what tick_count_ms() reads at virtual time 0 (it wraps like the
    // real one).
    explicit SimPlatform(std::int32_t start_tick = 1'000'000);
    ~SimPlatform() override;

    // ---- Platform ----
    void post(std::function<void()> task) override;
    int tick_count_ms() override;
    void delay_with_events(int ms) override;
    void sleep_milliseconds(int ms) override;
    int run_message_loop() override;
    void show_window(Window& window) override;
    void activate_window(Window& window) override;
    void close_window(Window& window) override;
    std::unique_ptr<MediaDevice> create_media_device() override;
    bool picture_decodes(const Bytes& picture) override;
    void message_box(const Text& text, const Text& title) override;
    bool open_file_dialog(FileDialog& dialog) override;

    // ---- the virtual clock ----
    // Milliseconds since the simulation began.
    std::int64_t now_ms() const { return clock_->now_ms; }
    // Moves the clock `ms` forward, running every timer tick, scheduled task and
    // worker wake-up that falls due, in time order.
    void advance(int ms);
    // Runs posted tasks until the queue is empty and every worker has finished or
    // is parked. Throws when a worker neither finishes nor parks within 20 s of real
    // time (a test that waits for something that never comes).
    void settle();
    // The window thread is busy for `ms`: the clock moves and nothing runs. A timer
    // that fell due meanwhile ticks once afterwards (missed ticks are not made up).
    void stall(int ms);
    // Runs `task` on the window thread when the clock reaches now + `ms` (user input
    // at a scripted moment, e.g. closing the window while the loop runs).
    void at(int ms, std::function<void()> task);
    // run_message_loop gives up (throws) when the windows are still open after this
    // much virtual time.
    void set_message_loop_limit(int ms) { loop_limit_ms_ = ms; }

    // ---- windows ----
    // A window must be closed (close_window) before it is destroyed while the clock
    // still moves: its timers are only forgotten at close.
    const std::vector<Window*>& open_windows() const { return open_windows_; }
    bool is_open(const Window& window) const;
    // Windows passed to activate_window, in order.
    const std::vector<Window*>& activations() const { return activations_; }
    // The period a timer of a shown window runs at; 0 when stopped.
    int running_period(const Timer& timer) const;

    // ---- message boxes ----
    struct Box {
        Text text;
        Text title;
        std::int64_t at_ms = 0;
    };
    const std::vector<Box>& message_boxes() const { return boxes_; }
    void clear_message_boxes() { boxes_.clear(); }
    // Called while a box is shown (the modal box waits until it returns).
    std::function<void(const Box&)> on_message_box;

    // ---- the open-file dialog ----
    // The answer to the next dialog: a full path for OK, nullopt for Cancel. A
    // dialog with no answer queued is cancelled.
    void answer_next_dialog(std::optional<Text> path) { answers_.push_back(std::move(path)); }
    struct DialogShown {
        Text title;
        Text filter;
        Text proposed_file_name;
    };
    const std::vector<DialogShown>& dialogs_shown() const { return dialogs_; }

    // ---- media ----
    // The media files that open on every device of this platform, and their lengths.
    SimMediaLibrary& media_library() { return *library_; }
    std::shared_ptr<SimClock> clock() const { return clock_; }

private:
    friend class SimGate;
    struct TimerState {
        int period = 0;
        std::int64_t due = 0;
        std::uint64_t seq = 0;
    };
    struct Scheduled {
        std::int64_t due;
        std::uint64_t seq;
        std::function<void()> task;
    };
    struct Sleeper {
        std::int64_t wake;
        std::uint64_t seq;
        bool released = false;
    };

    bool on_window_thread() const { return std::this_thread::get_id() == window_thread_; }
    void advance_to(std::int64_t target);
    // Runs the earliest event due at or before `target`; false when there is none.
    bool run_next_event(std::int64_t target);
    std::optional<std::int64_t> next_event_time();
    void restart_timer(Timer* timer, int period);
    bool run_one_posted();

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::thread::id window_thread_;
    std::shared_ptr<SimClock> clock_;
    std::shared_ptr<SimMediaLibrary> library_;
    std::int32_t start_tick_;
    std::atomic<std::uint64_t> seq_{0};
    std::int64_t loop_limit_ms_ = 24LL * 3600 * 1000;

    mutable std::mutex mutex_;  // guards queue_, sleepers_, parked_
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
    std::list<Sleeper> sleepers_;
    int parked_ = 0;

    std::map<Timer*, TimerState> timers_;
    std::vector<Scheduled> scheduled_;
    std::vector<Window*> open_windows_;
    std::vector<Window*> activations_;
    std::intptr_t next_handle_ = 0x10000;
    std::vector<Box> boxes_;
    std::deque<std::optional<Text>> answers_;
    std::vector<DialogShown> dialogs_;
};

// A point where a worker thread waits until the test opens it; a worker waiting here
// counts as parked, so the clock can move meanwhile.
class SimGate {
public:
    explicit SimGate(SimPlatform& platform) : platform_(platform) {}
    // Worker side: waits until the gate is open.
    void wait();
    // Test side: opens the gate for good.
    void open();
    // True while a worker waits here.
    bool waiting() const;

private:
    SimPlatform& platform_;
    bool open_ = false;
    int waiting_ = 0;
};

}  // namespace mf::test
