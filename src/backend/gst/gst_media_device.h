// The media device on GStreamer: one playbin, our own audio filter (left/right and
// volume) and a sink chosen by the caller, the environment or GStreamer. Every call
// drains the bus itself, so no GLib main loop is needed.
#pragma once

#include <chrono>
#include <string>

#include "runtime/media_device.h"

typedef struct _GstElement GstElement;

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
    bool seek_to(int ms);
    void apply_volume();
    void remove_temporary_file();

    std::string sink_;
    GstElement* playbin_ = nullptr;
    GstElement* panorama_ = nullptr;
    GstElement* volume_ = nullptr;

    bool open_ = false;
    bool failed_ = false;          // an error message arrived since the last open
    bool ended_ = false;           // end of stream reached since the last seek
    int length_ = 0;               // ms; 0 while unknown
    int last_position_ = 0;        // ms, reported while the pipeline cannot answer
    bool seeking_ = false;         // a flushing seek has not settled yet
    std::chrono::steady_clock::time_point seek_started_;
    int left_ = 1000, right_ = 1000;
    std::string temporary_file_;   // a MIDI file rewritten to one tempo
};

}  // namespace mf
