/*
 * Drives a deterministic simulation in which posted tasks, timer ticks, scheduled test actions and
 * worker wake-ups all run on the window thread in virtual-time order, with equal times broken by a
 * global sequence number. Before each event, settle drains the posted tasks and waits until every
 * running worker has finished or parked. parked_ counts the workers blocked in a sleep or at a
 * SimGate, and mutex_ with changed_ coordinates them with the window thread. Timers, scheduled
 * tasks and windows are used on the window thread without a lock.
 */
#include "support/sim_platform.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "runtime/services.h"

namespace mf::test {

SimPlatform::SimPlatform(std::int32_t start_tick)
    : window_thread_(std::this_thread::get_id()),
      clock_(std::make_shared<SimClock>()),
      library_(std::make_shared<SimMediaLibrary>()),
      start_tick_(start_tick) {}

// Windows usually go before the platform: their timers are not touched here. A timer
// written after the platform has gone finds `alive_` expired and does nothing.
SimPlatform::~SimPlatform() = default;

// ---- the window thread ----

void SimPlatform::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    // Wakes settle, which may be waiting for a worker to post.
    changed_.notify_all();
}

int SimPlatform::tick_count_ms() {
    // Adding as unsigned 32-bit values wraps like a real tick counter: a start of 1000000 at
    // virtual time 5000 reads 1005000, and a sum past the 32-bit range wraps modulo 2^32.
    auto ticks = static_cast<std::uint32_t>(start_tick_) + static_cast<std::uint32_t>(clock_->now_ms);
    return static_cast<std::int32_t>(ticks);
}

void SimPlatform::delay_with_events(int ms) {
    if (ms <= 0) return;
    // A handler waiting on the window thread runs every event due in the meantime, including the
    // ticks of its own timers.
    advance_to(clock_->now_ms + ms);
}

void SimPlatform::sleep_milliseconds(int ms) {
    if (on_window_thread()) {
        // On the window thread a sleep cannot wait for events that only this thread could run, so
        // the clock just moves while nothing runs.
        stall(ms);
        return;
    }
    const std::atomic<bool>* stop = WorkerThread::current_stop();
    std::unique_lock lock(mutex_);
    // A list keeps the iterator and the Sleeper's address stable while other sleepers come and go;
    // run_next_event keeps a pointer to the entry.
    auto it = sleepers_.insert(sleepers_.end(), Sleeper{clock_->now_ms + std::max(ms, 0), 0});
    it->seq = seq_++;
    // Counting as parked before waiting lets settle return and the clock move toward the wake
    // time; run_next_event decrements parked_ when it releases the sleeper.
    ++parked_;
    changed_.notify_all();
    // A worker asked to stop wakes at once, so joining it never waits for a clock
    // that only the joining thread could move.
    while (!it->released) {
        if (stop && *stop) {
            --parked_;
            break;
        }
        // Polls every millisecond so that a stop request, which does not notify, is seen promptly.
        changed_.wait_for(lock, std::chrono::milliseconds(1));
    }
    sleepers_.erase(it);
}

bool SimPlatform::run_one_posted() {
    std::function<void()> task;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return false;
        task = std::move(queue_.front());
        queue_.pop_front();
    }
    // The task runs without the lock, so it may post further tasks or call back into the platform.
    task();
    return true;
}

void SimPlatform::settle() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        while (run_one_posted()) {
        }
        std::unique_lock lock(mutex_);
        // Every worker still running is parked, so nothing more can happen until the clock moves.
        if (queue_.empty() && WorkerThread::running_count() <= parked_) return;
        // Workers do not signal their end, so look again every millisecond.
        changed_.wait_for(lock, std::chrono::milliseconds(1));
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("SimPlatform::settle: a worker thread neither finished nor parked");
        }
    }
}

void SimPlatform::advance(int ms) {
    advance_to(clock_->now_ms + std::max(ms, 0));
}

void SimPlatform::stall(int ms) {
    settle();
    // settle comes first so the workers catch up before the jump; a timer that falls due during
    // the jump fires once, late, at the next advance.
    clock_->now_ms += std::max(ms, 0);
}

void SimPlatform::at(int ms, std::function<void()> task) {
    // Takes no lock, so it belongs on the window thread; seq_ orders the task after everything
    // already scheduled for the same time.
    scheduled_.push_back({clock_->now_ms + std::max(ms, 0), seq_++, std::move(task)});
}

void SimPlatform::advance_to(std::int64_t target) {
    // settle runs after each event, so the workers it woke and the tasks it posted are done before
    // the next event is chosen.
    settle();
    while (run_next_event(target)) settle();
    // If the last event came before target, the clock ends exactly at target.
    if (clock_->now_ms < target) clock_->now_ms = target;
}

std::optional<std::int64_t> SimPlatform::next_event_time() {
    std::optional<std::int64_t> t;
    auto consider = [&t](std::int64_t v) {
        if (!t || v < *t) t = v;
    };
    for (auto& [timer, state] : timers_) consider(state.due);
    for (auto& s : scheduled_) consider(s.due);
    std::lock_guard lock(mutex_);
    for (auto& s : sleepers_) {
        // A released sleeper is only waiting for its own thread to erase it and no longer counts.
        if (!s.released) consider(s.wake);
    }
    return t;
}

bool SimPlatform::run_next_event(std::int64_t target) {
    // The earliest event; at equal times the one scheduled first.
    enum class Kind { None, Timer, Task, Wake } kind = Kind::None;
    std::int64_t due = 0;
    std::uint64_t seq = 0;
    Timer* timer = nullptr;
    std::size_t task_index = 0;
    Sleeper* sleeper = nullptr;
    // The earliest due time wins; at equal times the smaller sequence number, which is the one
    // registered first, wins.
    auto better = [&](std::int64_t d, std::uint64_t s) { return kind == Kind::None || d < due || (d == due && s < seq); };
    for (auto& [t, state] : timers_) {
        if (better(state.due, state.seq)) kind = Kind::Timer, due = state.due, seq = state.seq, timer = t;
    }
    for (std::size_t i = 0; i < scheduled_.size(); ++i) {
        if (better(scheduled_[i].due, scheduled_[i].seq)) {
            kind = Kind::Task, due = scheduled_[i].due, seq = scheduled_[i].seq, task_index = i;
        }
    }
    {
        std::lock_guard lock(mutex_);
        for (auto& s : sleepers_) {
            if (!s.released && better(s.wake, s.seq)) kind = Kind::Wake, due = s.wake, seq = s.seq, sleeper = &s;
        }
    }
    // Events due after target stay pending for a later advance.
    if (kind == Kind::None || due > target) return false;
    // A tick that fell due while the thread was stalled runs late, never early.
    if (clock_->now_ms < due) clock_->now_ms = due;

    switch (kind) {
    case Kind::Timer: {
        auto& state = timers_[timer];
        // The next tick keeps the phase; ticks that fell while the thread was busy
        // are not made up.
        std::int64_t next = state.due + state.period;
        // Missed ticks are skipped: with due 100, period 30 and now 175, next is 130, which is
        // already past, so it moves on by (45/30+1)*30 = 60 to 190, dropping the tick at 160.
        if (next <= clock_->now_ms) next += ((clock_->now_ms - next) / state.period + 1) * state.period;
        state.due = next;
        // A fresh sequence number puts this timer after the events already waiting at its next due
        // time.
        state.seq = seq_++;
        // next is stored before fire, so a restart called from inside the tick replaces it.
        timer->fire();
        break;
    }
    case Kind::Task: {
        auto task = std::move(scheduled_[task_index].task);
        // The task is removed before it runs, so it may call at() without invalidating task_index.
        scheduled_.erase(scheduled_.begin() + static_cast<std::ptrdiff_t>(task_index));
        task();
        break;
    }
    case Kind::Wake: {
        std::lock_guard lock(mutex_);
        sleeper->released = true;
        // The woken worker is no longer parked, so settle now waits for it to park again or
        // finish.
        --parked_;
        changed_.notify_all();
        break;
    }
    case Kind::None: break;
    }
    return true;
}

int SimPlatform::run_message_loop() {
    // The limit is fixed on entry and counted from the virtual time at which the loop started.
    std::int64_t limit = clock_->now_ms + loop_limit_ms_;
    settle();
    while (!open_windows_.empty()) {
        auto next = next_event_time();
        if (!next) throw std::runtime_error("SimPlatform::run_message_loop: windows open and nothing left to happen");
        if (*next > limit) throw std::runtime_error("SimPlatform::run_message_loop: windows still open at the time limit");
        // The max keeps the clock from going back when a late tick is due before now.
        advance_to(std::max<std::int64_t>(*next, clock_->now_ms));
    }
    return 0;
}

// ---- timers ----

void SimPlatform::restart_timer(Timer* timer, int period) {
    if (period <= 0) {
        timers_.erase(timer);
        return;
    }
    // A restart always schedules a full period from now and drops the old phase.
    timers_[timer] = TimerState{period, clock_->now_ms + period, seq_++};
}

int SimPlatform::running_period(const Timer& timer) const {
    // The const_cast is needed only to form the map key.
    auto it = timers_.find(const_cast<Timer*>(&timer));
    return it == timers_.end() ? 0 : it->second.period;
}

// ---- windows ----

void SimPlatform::show_window(Window& window) {
    // Showing a window that is already open keeps its handle and its timers.
    if (is_open(window)) return;
    window.set_handle(next_handle_++);
    open_windows_.push_back(&window);
    for (const auto& control : window.controls()) {
        auto* timer = dynamic_cast<Timer*>(control.get());
        if (!timer) continue;
        // alive_ is owned by the platform, so the weak copy held here expires when the platform is
        // destroyed.
        timer->restart = [this, timer, alive = std::weak_ptr<bool>(alive_)](int period) {
            if (!alive.expired()) restart_timer(timer, period);
        };
        restart_timer(timer, timer->tick_interval());
    }
}

bool SimPlatform::is_open(const Window& window) const {
    return std::find(open_windows_.begin(), open_windows_.end(), &window) != open_windows_.end();
}

void SimPlatform::activate_window(Window& window) {
    activations_.push_back(&window);
}

void SimPlatform::close_window(Window& window) {
    if (!is_open(window)) return;
    // The window's timers keep running while its destroying handler waits.
    if (window.destroying) window.destroying();
    for (const auto& control : window.controls()) {
        if (auto* timer = dynamic_cast<Timer*>(control.get())) {
            timers_.erase(timer);
            // Cleared so that a later restart from the closed window does not register the timer
            // again.
            timer->restart = nullptr;
        }
    }
    std::erase(open_windows_, &window);
}

// ---- services ----

std::unique_ptr<MediaDevice> SimPlatform::create_media_device() {
    return std::make_unique<SimMediaDevice>(clock_, library_);
}

bool SimPlatform::picture_decodes(const Bytes& picture) {
    auto starts = [&picture](std::string_view magic) { return picture.view().substr(0, magic.size()) == magic; };
    using namespace std::string_view_literals;
    // A picture counts as decodable only when its bytes start with one of these fixed signatures;
    // the BM case also needs more than 14 bytes.
    return starts("\x89PNG\r\n\x1a\n"sv) || starts("\xFF\xD8\xFF"sv) || starts("GIF87a"sv) || starts("GIF89a"sv) ||
           starts("\0\0\1\0"sv) || starts("\0\0\2\0"sv) || (starts("BM"sv) && picture.length() > 14);
}

void SimPlatform::message_box(const Text& text, const Text& title) {
    boxes_.push_back({text, title, clock_->now_ms});
    // The callback gets a reference into boxes_, which stays valid while it runs.
    if (on_message_box) on_message_box(boxes_.back());
}

bool SimPlatform::open_file_dialog(FileDialog& dialog) {
    dialogs_.push_back({dialog.dialog_title, dialog.dialog_filter, dialog.dialog_file_name});
    // Each dialog uses up one queued answer; an empty queue or a nullopt answer cancels it.
    if (answers_.empty()) return false;
    std::optional<Text> answer = std::move(answers_.front());
    answers_.pop_front();
    if (!answer) return false;
    dialog.dialog_file_name = *answer;
    return true;
}

// ---- gates ----

void SimGate::wait() {
    const std::atomic<bool>* stop = WorkerThread::current_stop();
    std::unique_lock lock(platform_.mutex_);
    // A gate that is already open returns without parking the worker.
    if (open_) return;
    ++waiting_;
    ++platform_.parked_;
    platform_.changed_.notify_all();
    // Like a sleep, the gate lets a worker go that is asked to stop.
    while (!open_) {
        if (stop && *stop) {
            --platform_.parked_;
            break;
        }
        platform_.changed_.wait_for(lock, std::chrono::milliseconds(1));
    }
    --waiting_;
}

void SimGate::open() {
    std::lock_guard lock(platform_.mutex_);
    if (open_) return;
    open_ = true;
    // The workers still in the wait loop do not decrement parked_ themselves, so open accounts for
    // all of them at once.
    platform_.parked_ -= waiting_;
    platform_.changed_.notify_all();
}

bool SimGate::waiting() const {
    std::lock_guard lock(platform_.mutex_);
    return waiting_ > 0;
}

}  // namespace mf::test
