/*
 * Runs a private PulseAudio server for tests and records what it plays. SoundServer makes a
 * temporary runtime folder and points XDG_RUNTIME_DIR at it so that pactl and other clients reach
 * this server. It starts the server with that folder as its argument and polls pactl info until
 * the server answers. Its destructor stops the server, deletes the folder and restores both
 * environment variables. MonitorCapture runs parec on the out.monitor source, appending raw 44.1
 * kHz stereo to a file that frames and heard read in the same way as RealTimeCapture.
 */
#include "support/sound_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/real_time_capture.h"

extern char** environ;

namespace mf::test {

namespace {

using namespace std::chrono_literals;

// Runs `argv` with its output to `out_fd` and its errors to `err_fd` (each to /dev/null
// when -1); its process id, -1 when it cannot run.
pid_t spawn(const std::vector<std::string>& argv, int out_fd, int err_fd) {
    std::vector<char*> args;
    // posix_spawnp takes char*; the strings in argv outlive the call.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (auto [fd, target] : {std::pair{out_fd, STDOUT_FILENO}, std::pair{err_fd, STDERR_FILENO}}) {
        // The child's stdout and stderr are duplicated from the given descriptors, or opened on
        // /dev/null.
        if (fd >= 0) posix_spawn_file_actions_adddup2(&actions, fd, target);
        else posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    // posix_spawnp searches PATH for args[0]; a non-zero result means the child never started.
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

bool exited(pid_t pid) {
    int status = 0;
    // WNOHANG returns at once; a match means the child has exited and has been reaped.
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

void stop_process(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    // Up to 200 checks 10 ms apart give about 2 s of grace before SIGKILL.
    for (int i = 0; i < 200; ++i) {
        if (exited(pid)) return;
        std::this_thread::sleep_for(10ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

bool server_answers() {
    const pid_t pid = spawn({"pactl", "info"}, -1, -1);
    int status = 0;
    // True only when pactl ran and exited with status 0.
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

SoundServer::SoundServer() {
    if (const char* v = std::getenv("XDG_RUNTIME_DIR")) had_runtime_dir_ = true, saved_runtime_dir_ = v;
    if (const char* v = std::getenv("PULSE_SERVER")) had_pulse_server_ = true, saved_pulse_server_ = v;
    // mkdtemp replaces the XXXXXX in place, so the string's own buffer is passed to it.
    std::string dir = (std::filesystem::temp_directory_path() / "mf-sound-XXXXXX").string();
    if (!::mkdtemp(dir.data())) {
        error_ = "cannot make a folder for the sound server";
        return;
    }
    // Clients find the server through XDG_RUNTIME_DIR; PULSE_SERVER is removed so that it cannot
    // point them elsewhere.
    dir_ = dir;
    ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    ::unsetenv("PULSE_SERVER");
    start();
}

bool SoundServer::start() {
    if (dir_.empty()) return false;
    error_.clear();
    const std::string log = dir_ + "/server.log";
    // The server's output and errors go to one log, which is truncated at each start and quoted in
    // error_ when the start fails.
    const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = spawn({MF_PRIVATE_PULSEAUDIO, dir_}, log_fd, log_fd);
    // The child holds its own duplicate, so the parent closes its copy.
    if (log_fd >= 0) ::close(log_fd);
    const auto give_up = std::chrono::steady_clock::now() + 15s;
    while (pid_ > 0 && !server_answers()) {
        // Gives up when the server dies or 15 s pass, polling every 20 ms until then.
        if (exited(pid_) || std::chrono::steady_clock::now() > give_up) {
            error_ = "the PulseAudio server did not start (packages pulseaudio, pulseaudio-utils):\n" + read_text(log);
            stop_process(pid_);
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    // pid_ stays -1 here only when the spawn itself failed.
    if (pid_ <= 0) error_ = "cannot run " MF_PRIVATE_PULSEAUDIO;
    return error_.empty();
}

void SoundServer::suspend() {
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void SoundServer::resume() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
}

void SoundServer::stop() {
    // A suspended server is continued first so that it can act on SIGTERM.
    resume();
    stop_process(pid_);
    pid_ = -1;
    // From then on, error_ reports that the server is gone.
    error_ = "the PulseAudio server was stopped";
}

SoundServer::~SoundServer() {
    stop();
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    if (had_runtime_dir_) ::setenv("XDG_RUNTIME_DIR", saved_runtime_dir_.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    // PULSE_SERVER was unset at construction and is set again only if it existed then.
    if (had_pulse_server_) ::setenv("PULSE_SERVER", saved_pulse_server_.c_str(), 1);
}

std::optional<std::string> pactl(const std::string& arguments) {
    // stderr is merged into the captured text.
    FILE* out = ::popen(("pactl " + arguments + " 2>&1").c_str(), "r");
    if (!out) return std::nullopt;
    std::string text;
    char chunk[256];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, out)) text.append(chunk, n);
    const int status = ::pclose(out);
    // Returns nullopt when pactl did not exit with status 0, and otherwise its whole output.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

MonitorCapture::MonitorCapture(std::string path) : path_(std::move(path)) {
    ::unlink(path_.c_str());
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    pid_ = spawn({"parec", "-d", "out.monitor", "--raw", "--format=s16le", "--rate=44100", "--channels=2",
                  "--latency-msec=5"},
                 fd_, -1);
    // The recording starts some hundred milliseconds later; the silence of the idle sink
    // flows from then on.
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    // Waits for the first frame, polling every 5 ms for up to 10 s; if parec exits or time runs
    // out, pid_ becomes -1 and the file holds no frames.
    while (pid_ > 0 && frames() == 0) {
        if (exited(pid_) || std::chrono::steady_clock::now() > give_up) {
            stop_process(pid_);
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(5ms);
    }
}

MonitorCapture::~MonitorCapture() {
    // stop_process does nothing when pid_ is -1.
    stop_process(pid_);
    if (fd_ >= 0) ::close(fd_);
    ::unlink(path_.c_str());
}

std::size_t MonitorCapture::frames() const {
    return raw_stereo_frames(fd_);
}

std::vector<std::vector<double>> MonitorCapture::heard() const {
    return read_raw_stereo(path_);
}

}  // namespace mf::test
