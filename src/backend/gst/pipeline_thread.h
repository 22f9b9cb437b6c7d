// The thread that makes a pipeline's blocking calls. A sink waiting on its sound server
// holds a state change for as long as the server keeps it waiting: half a minute a sink,
// minutes in all, for a server that stopped answering. The caller waits for a call only
// up to its limit. A pipeline whose call did not end in time is abandoned: its thread
// releases it once GStreamer lets go of it, and then ends.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

typedef struct _GstElement GstElement;

namespace mf {

class PipelineThread {
public:
    using Clock = std::chrono::steady_clock;

    // Takes over the reference to `pipeline`. `output` names what it plays to (the sink
    // description): an abandoned pipeline counts as stuck on it until it is released.
    PipelineThread(GstElement* pipeline, std::string output);
    // Releases the pipeline when that takes no longer than `release_limit`; else leaves
    // it to the thread.
    ~PipelineThread();
    PipelineThread(const PipelineThread&) = delete;
    PipelineThread& operator=(const PipelineThread&) = delete;

    // Runs `call` with the pipeline on the thread and returns its result; false when it
    // has not ended by `deadline`, and then the pipeline is abandoned. The call must not
    // touch its caller's objects: it may outlive them.
    bool run(std::function<bool(GstElement*)> call, Clock::time_point deadline);
    bool abandoned() const { return abandoned_; }

    // True while a pipeline playing to `output` is abandoned and not yet released: that
    // output hangs, and a new pipeline would hang on it too.
    static bool output_stuck(const std::string& output);

    static constexpr auto kReleaseLimit = std::chrono::seconds(1);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    bool abandoned_ = false;
};

}  // namespace mf
