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
    GstElement* sink_element_ = nullptr;  // the element that renders: asked for the position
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
    bool prerolled_ = false;              // holds a preroll that has not been played yet
    int preroll_left_ = 1000, preroll_right_ = 1000;  // the level that preroll passed at
    bool playing_ = false;
    std::chrono::steady_clock::time_point level_changed_;  // while playing
    std::atomic<std::int64_t> buffer_ns_{0};  // duration of the last buffer past the volume
    bool midi_ = false;                   // the medium is a MIDI file, played by a synthesiser
    int midi_copy_fd_ = -1;               // a MIDI file rewritten to one tempo, in memory
};

}  // namespace mf
