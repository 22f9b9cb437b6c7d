// What a real-time sink hears: raw 44.1 kHz stereo appended to a file by an fdsink that
// renders each buffer at its time, so the file grows with the wall clock as a sound card
// plays. For the device's tests and its benchmark.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace mf::test {

// Both channels of a raw 16-bit stereo file, samples in -1..1.
inline std::vector<std::vector<double>> read_raw_stereo(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::vector<double>> out(2);
    std::int16_t frame[2];
    while (in.read(reinterpret_cast<char*>(frame), sizeof frame))
        for (std::size_t c = 0; c < 2; ++c) out[c].push_back(frame[c] / 32768.0);
    return out;
}

// Whole frames written so far to the open raw stereo file `fd`.
inline std::size_t raw_stereo_frames(int fd) {
    struct stat st {};
    ::fstat(fd, &st);
    return std::size_t(st.st_size) / 4;
}

class RealTimeCapture {
public:
    static constexpr int kRate = 44100;

    // The file is made empty now and removed with the capture.
    explicit RealTimeCapture(std::string path) : path_(std::move(path)) {
        ::unlink(path_.c_str());
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    ~RealTimeCapture() {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    RealTimeCapture(const RealTimeCapture&) = delete;
    RealTimeCapture& operator=(const RealTimeCapture&) = delete;

    // A gst-launch description of the sink.
    std::string sink() const {
        return "audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=44100,channels=2 ! fdsink fd=" +
               std::to_string(fd_) + " sync=true";
    }
    // Frames heard so far.
    std::size_t frames() const { return raw_stereo_frames(fd_); }
    // Both channels, samples in -1..1.
    std::vector<std::vector<double>> heard() const { return read_raw_stereo(path_); }

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace mf::test
