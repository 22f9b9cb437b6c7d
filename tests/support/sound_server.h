// A private PulseAudio server for the tests and benchmarks that play as a user does:
// with MF_PLAYER_AUDIO_SINK unset, GStreamer's default output finds this server through
// XDG_RUNTIME_DIR. Its one sink is a null sink; MonitorCapture records what reaches it,
// in real time, as a listener would hear it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace mf::test {

class SoundServer {
public:
    // Starts the server and points this process at it (XDG_RUNTIME_DIR; PULSE_SERVER
    // unset). Call before any thread is started: it changes the environment.
    SoundServer();
    // Stops the server, removes its folder and restores the environment.
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Stops the server, as a sound server that goes away; start() runs it again in the
    // same folder, where its clients find it as before.
    void stop();
    bool start();
    // Stops the server answering (SIGSTOP), as a server that hangs; resume() lets it go on.
    void suspend();
    void resume();

    bool running() const { return error_.empty(); }
    // Why the server did not start, with what it printed.
    const std::string& error() const { return error_; }

private:
    std::string dir_;
    pid_t pid_ = -1;
    std::string error_;
    std::string saved_runtime_dir_, saved_pulse_server_;
    bool had_runtime_dir_ = false, had_pulse_server_ = false;
};

// Runs pactl with `arguments` (a mixer's changes, as a user makes them) against the
// server this process plays to; what it printed, or nullopt when it failed.
std::optional<std::string> pactl(const std::string& arguments);

// Raw 44.1 kHz stereo from the server's monitor, appended to a file by parec as it is
// played. The capture runs from its construction (once sound flows) to its destruction.
class MonitorCapture {
public:
    static constexpr int kRate = 44100;

    explicit MonitorCapture(std::string path);
    ~MonitorCapture();
    MonitorCapture(const MonitorCapture&) = delete;
    MonitorCapture& operator=(const MonitorCapture&) = delete;

    bool running() const { return pid_ > 0; }
    // Frames heard so far.
    std::size_t frames() const;
    // Both channels, samples in -1..1.
    std::vector<std::vector<double>> heard() const;

private:
    std::string path_;
    int fd_ = -1;
    pid_t pid_ = -1;
};

}  // namespace mf::test
