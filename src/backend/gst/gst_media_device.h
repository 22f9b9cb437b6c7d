// The media device on GStreamer: one pipeline of a decoder (uridecodebin) and our own
// output bin (left/right and volume just before the sink, so a change is heard at once)
// ending in a sink chosen by the caller, the environment or GStreamer. Every call drains
// the bus itself, so no GLib main loop is needed. Calls that may wait on a sound server
// run on the pipeline's own thread and give up at a time limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/gst/pipeline_thread.h"
#include "runtime/media_device.h"

typedef struct _GstBus GstBus;
typedef struct _GstQuery GstQuery;
typedef struct _GstMessage GstMessage;
typedef struct _GstPad GstPad;

namespace mf {

struct GstPipelineShared;  // what the pipeline's own threads share with the device

class GstMediaDevice final : public MediaDevice {
public:
    // `sink` is a gst-launch description such as "fakesink sync=true"; when empty the
    // environment variable MF_PLAYER_AUDIO_SINK names it, else autoaudiosink.
    explicit GstMediaDevice(std::string sink = {});
    // Sets what the process's environment must hold before GStreamer loads: call at the
    // start of main, before any thread (setenv beside another thread's getenv is unsafe).
    static void prepare_process();
    // Loads GStreamer and the plugins that the player's formats and the default output
    // need, on a thread of its own, so that the first song starts as fast as later ones.
    static void load_plugins_in_background();
    ~GstMediaDevice() override;
    GstMediaDevice(const GstMediaDevice&) = delete;
    GstMediaDevice& operator=(const GstMediaDevice&) = delete;

    bool open(const Text& path) override;
    void close() override;
    bool is_open() const override { return open_; }

    bool play(int from_ms) override;
    bool pause() override;
    bool resume() override;
    bool stop() override;

    int position_ms() override;
    int length_ms() override;

    bool set_volume(int left, int right) override;
    bool volume(int& left, int& right) override;

    // What GStreamer itself says the length is (-1 when it cannot tell); for tests.
    int pipeline_duration_ms();

private:
    using Clock = std::chrono::steady_clock;
    // A sink of the output bin: autoaudiosink puts pulsesink or alsasink in only as it
    // gets ready, so they are found anew at each open.
    struct Renderer {
        GstElement* element = nullptr;
        bool has_volume = false;  // a stream volume of its own, applied by a sound server
        unsigned long watches[2] = {0, 0};  // what tells of its stream's volume and mute
    };
    // What the user set for our stream in the system's mixer, kept from song to song:
    // the share of the slider's level that is heard, and the mute (unknown until seen).
    struct MixerLevel {
        double share = 1.0;
        std::optional<bool> mute;
    };

    bool build_pipeline();
    void drop_pipeline();
    void break_off();
    // Runs `call` on the pipeline's thread; false when it fails or does not end by
    // `deadline`, and then the pipeline is abandoned and the song has ended.
    bool on_thread(std::function<bool(GstElement*)> call, Clock::time_point deadline);
    bool change_state(int state, Clock::time_point deadline);
    void drain_bus();
    void take(GstMessage* message);
    bool wait_for_preroll(Clock::time_point deadline);
    bool seek_to(int ms);
    bool start_playing();
    bool find_renderers();
    void release_renderers();
    bool renderers_have_volume() const;
    void apply_level(int left, int right);
    void take_mixer_levels();
    void wait_until_level_heard();
    void release_midi_copy();

    std::string sink_;
    // The pipeline is the thread's; the device uses it while the thread has it.
    std::unique_ptr<PipelineThread> thread_;
    GstElement* pipeline_ = nullptr;
    GstElement* decoder_ = nullptr;
    GstPad* output_pad_ = nullptr;        // where the decoder's audio enters our output bin
    GstBus* bus_ = nullptr;
    GstElement* panorama_ = nullptr;
    GstElement* volume_ = nullptr;
    GstQuery* position_query_ = nullptr;  // made once: the poll asks ten times a second
    std::shared_ptr<GstPipelineShared> shared_;      // with the pipeline's own threads
    std::vector<Renderer> renderers_;     // the first is asked for the position

    bool open_ = false;
    bool failed_ = false;          // an error message arrived since the last open
    bool ended_ = false;           // end of stream reached since the last seek
    int length_ = 0;               // ms; 0 while unknown
    int last_position_ = 0;        // ms, reported while the pipeline cannot answer
    bool seeking_ = false;         // a flushing seek has not settled yet
    Clock::time_point seek_started_;
    int left_ = 1000, right_ = 1000;  // the volume as the device reports it
    // What is heard: the last level asked for, also while nothing was open, so that a new
    // song prerolls at the player's level rather than at full volume.
    int out_left_ = 1000, out_right_ = 1000;
    std::vector<MixerLevel> mixer_;  // by renderer, in the order found
    std::deque<double> sent_levels_;  // stream volumes sent lately, to tell the mixer's apart
    // What our own elements apply: the panorama and the volume element's level.
    struct BinLevel {
        float panorama = 0.0f;
        double volume = 1.0;
        bool operator==(const BinLevel&) const = default;
    };
    BinLevel bin_level_;
    bool prerolled_ = false;  // holds a preroll that has not been played yet
    BinLevel preroll_level_;  // what that preroll passed
    bool playing_ = false;
    Clock::time_point started_;  // when it last started playing
    Clock::time_point level_changed_;
    // Stream time where the audio that passed our elements before the last level change
    // ends; -1 when none is on its way (nothing changed since the last seek).
    std::int64_t old_level_until_ns_ = -1;
    bool midi_ = false;                   // the medium is a MIDI file, played by a synthesiser
    int midi_copy_fd_ = -1;               // a MIDI file rewritten to one tempo, in memory
};

}  // namespace mf
