// The media device on GStreamer: one pipeline of a decoder (uridecodebin) and our own
// output bin (left/right and volume just before the sink, so a change is heard at once)
// ending in a sink chosen by the caller, the environment or GStreamer. Every call drains
// the bus itself, so no GLib main loop is needed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "runtime/media_device.h"

typedef struct _GstElement GstElement;
typedef struct _GstBus GstBus;
typedef struct _GstQuery GstQuery;
typedef struct _GstMessage GstMessage;
typedef struct _GstPad GstPad;

namespace mf {

class GstMediaDevice final : public MediaDevice {
public:
    // `sink` is a gst-launch description such as "fakesink sync=true"; when empty the
    // environment variable MF_PLAYER_AUDIO_SINK names it, else autoaudiosink.
    explicit GstMediaDevice(std::string sink = {});
    // Sets what the process's environment must hold before GStreamer loads: call at the
    // start of main, before any thread (setenv beside another thread's getenv is unsafe).
    static void prepare_process();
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
    bool build_pipeline();
    void drain_bus();
    void take(GstMessage* message);
    bool wait_for_preroll();
    bool seek_to(int ms);
    bool start_playing();
    bool find_renderer();
    void release_renderer();
    bool renderer_has_volume() const;
    void apply_level(int left, int right);
    void wait_until_level_heard();
    void release_midi_copy();

    std::string sink_;
    GstElement* pipeline_ = nullptr;
    GstElement* decoder_ = nullptr;
    GstPad* output_pad_ = nullptr;        // where the decoder's audio enters our output bin
    GstBus* bus_ = nullptr;
    GstElement* panorama_ = nullptr;
    GstElement* volume_ = nullptr;
    // The element that renders, found anew at each open once the sink is ready:
    // autoaudiosink puts pulsesink or alsasink in only then. Asked for the position, and
    // given the level when it has a volume of its own; else our volume element applies it.
    GstElement* renderer_ = nullptr;
    GstQuery* position_query_ = nullptr;  // made once: the poll asks ten times a second

    bool open_ = false;
    bool failed_ = false;          // an error message arrived since the last open
    bool ended_ = false;           // end of stream reached since the last seek
    int length_ = 0;               // ms; 0 while unknown
    int last_position_ = 0;        // ms, reported while the pipeline cannot answer
    bool seeking_ = false;         // a flushing seek has not settled yet
    std::chrono::steady_clock::time_point seek_started_;
    int left_ = 1000, right_ = 1000;  // the volume as the device reports it
    // What is heard: the last level asked for, also while nothing was open, so that a new
    // song prerolls at the player's level rather than at full volume.
    int out_left_ = 1000, out_right_ = 1000;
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
    std::chrono::steady_clock::time_point started_;  // when it last started playing
    std::chrono::steady_clock::time_point level_changed_;
    // Stream time where the audio that passed our elements before the last level change
    // ends; -1 when none is on its way (nothing changed since the last seek).
    std::int64_t old_level_until_ns_ = -1;
    std::atomic<std::int64_t> past_volume_end_ns_{-1};  // end of the last buffer past them
    std::atomic<bool> split_buffers_{true};  // while the level is applied in our elements
    bool midi_ = false;                   // the medium is a MIDI file, played by a synthesiser
    int midi_copy_fd_ = -1;               // a MIDI file rewritten to one tempo, in memory
};

}  // namespace mf
