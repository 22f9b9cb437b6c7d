/*
 * Runs a pipeline's blocking GStreamer calls on a thread of its own, one at a time, handed over
 * through a Shared block guarded by a mutex and a condition variable. run posts a call, wakes the
 * loop and waits until the deadline. If the call has not ended by then, run marks the pipeline
 * abandoned, counts its output as stuck and detaches the thread. The loop stops on quit or
 * abandonment, then sets the pipeline to NULL and unrefs it, and uncounts the output if it was
 * abandoned. The thread holds Shared too, so Shared outlives the PipelineThread object.
 */
#include "backend/gst/pipeline_thread.h"

#include <condition_variable>
#include <map>
#include <mutex>

#include <gst/gst.h>

namespace mf {

namespace {

// Abandoned pipelines not yet released, by output. Never destroyed: a thread left with
// its pipeline may end while the process exits.
struct Stuck {
    std::mutex mutex;
    std::map<std::string, int> outputs;
};
Stuck& stuck() {
    static Stuck* const all = new Stuck;
    return *all;
}

void count_stuck(const std::string& output, int change) {
    std::lock_guard lock(stuck().mutex);
    // A count that falls to zero or below removes the key, so output_stuck only tests presence: +1
    // then -1 leaves no entry.
    if ((stuck().outputs[output] += change) <= 0) stuck().outputs.erase(output);
}

}  // namespace

struct PipelineThread::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::function<bool(GstElement*)> call;  // waiting to run
    bool ended = true;                      // the last call has ended
    bool result = false;                    // and returned this
    bool abandoned = false;
    bool quit = false;
    GstElement* pipeline = nullptr;
    std::string output;

    void loop() {
        std::unique_lock lock(mutex);
        while (!quit && !abandoned) {
            // Abandonment is checked only between calls. A set quit with no call waiting leads to
            // the break below.
            changed.wait(lock, [&] { return call || quit; });
            if (!call) break;
            auto now = std::move(call);
            call = nullptr;
            // The lock is free while the call runs, so run can time out and set abandoned in the
            // meantime.
            lock.unlock();
            const bool r = now(pipeline);
            // The call and what it captured are destroyed here, before the lock is taken again.
            now = nullptr;
            lock.lock();
            result = r;
            ended = true;
            changed.notify_all();
        }
        const bool was_abandoned = abandoned;
        lock.unlock();
        // The pipeline is released on this thread however the loop ended, so a sink that hangs
        // here blocks only this thread.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        if (was_abandoned) count_stuck(output, -1);
    }
};

PipelineThread::PipelineThread(GstElement* pipeline, std::string output) : shared_(std::make_shared<Shared>()) {
    shared_->pipeline = pipeline;
    shared_->output = std::move(output);
    // The lambda holds its own copy of the shared_ptr, so Shared lives on after a detach.
    thread_ = std::thread([shared = shared_] { shared->loop(); });
}

PipelineThread::~PipelineThread() {
    // When this does not end within kReleaseLimit, run abandons and detaches, and the loop
    // releases the pipeline later.
    run([](GstElement* p) { return gst_element_set_state(p, GST_STATE_NULL) != GST_STATE_CHANGE_FAILURE; },
        Clock::now() + kReleaseLimit);
    // Only a thread still attached is told to quit and joined; after quit the loop releases the
    // pipeline before join returns.
    if (!abandoned_) {
        {
            std::lock_guard lock(shared_->mutex);
            shared_->quit = true;
        }
        shared_->changed.notify_all();
        thread_.join();
    }
}

bool PipelineThread::run(std::function<bool(GstElement*)> call, Clock::time_point deadline) {
    // Once abandoned, the thread is detached and takes no more calls, so every later call fails at
    // once.
    if (abandoned_) return false;
    std::unique_lock lock(shared_->mutex);
    shared_->call = std::move(call);
    shared_->ended = false;
    shared_->changed.notify_all();
    if (shared_->changed.wait_until(lock, deadline, [&] { return shared_->ended; })) return shared_->result;
    // The call may still be running or not yet taken. The loop ends after it and releases the
    // pipeline there.
    shared_->abandoned = true;
    abandoned_ = true;
    count_stuck(shared_->output, +1);
    lock.unlock();
    shared_->changed.notify_all();
    thread_.detach();
    return false;
}

bool PipelineThread::output_stuck(const std::string& output) {
    std::lock_guard lock(stuck().mutex);
    return stuck().outputs.count(output) != 0;
}

}  // namespace mf
