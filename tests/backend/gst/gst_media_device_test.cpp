// The GStreamer device heard through a capture sink: what comes out is written to a WAV
// file as fast as the pipeline can go, and checked the way a listener would hear it. The
// tests of what is heard in real time play as a user does, through a private sound server
// with nothing set (the default output, the server's sink named, a sink description), and
// through a real-time file sink of our own.
#include "backend/gst/gst_media_device.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "media/fixture_files.h"
#include "media/media_length.h"
#include "runtime/media_play.h"
#include "support/real_time_capture.h"
#include "support/sound_server.h"
#include "support/temp_home.h"
#include "support/tone_steps.h"
#include "text/encoding.h"

namespace mf {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::fixture;
using test::Pcm;

Text path_text(const std::string& utf8) { return text_from_utf8(utf8); }

std::string capture_sink(const std::string& wav) {
    return "audioconvert ! audio/x-raw,format=S16LE ! wavenc ! filesink location=\"" + wav + "\"";
}

// Polls like the player does until position == length; false on a time-out. Every
// position before the end must be below the length.
bool play_to_end(GstMediaDevice& device, std::chrono::milliseconds limit = 20s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    const int length = device.length_ms();
    while (std::chrono::steady_clock::now() < until) {
        const int position = device.position_ms();
        if (position == length) return true;
        EXPECT_LT(position, length);
        EXPECT_GE(position, 0);
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

// Plays the file from `from_ms` into a capture and returns what came out.
Pcm capture(const std::string& file, int from_ms = 0, int left = 1000, int right = 1000) {
    const std::string wav = test::scratch_dir() + "/out.wav";
    {
        GstMediaDevice device(capture_sink(wav));
        EXPECT_TRUE(device.open(text_from_os_path(file))) << file;
        EXPECT_TRUE(device.set_volume(left, right));
        EXPECT_TRUE(device.play(from_ms));
        EXPECT_TRUE(play_to_end(device)) << file;
    }
    Pcm pcm = test::read_wav(wav);
    fs::remove_all(fs::path(wav).parent_path());
    return pcm;
}

// Rising zero crossings per second over [from, to) seconds of one channel.
double frequency(const std::vector<double>& x, int rate, double from, double to) {
    const auto a = std::size_t(from * rate), b = std::min(x.size(), std::size_t(to * rate));
    int crossings = 0;
    std::size_t first = 0, last = 0;
    for (std::size_t i = a + 1; i < b; ++i)
        if (x[i - 1] < 0 && x[i] >= 0) {
            if (crossings++ == 0) first = i;
            last = i;
        }
    return crossings > 1 ? (crossings - 1) * double(rate) / double(last - first) : 0;
}

double rms(const std::vector<double>& x, int rate, double from, double to) {
    const auto a = std::size_t(from * rate), b = std::min(x.size(), std::size_t(to * rate));
    double sum = 0;
    for (std::size_t i = a; i < b; ++i) sum += x[i] * x[i];
    return b > a ? std::sqrt(sum / double(b - a)) : 0;
}

class GstDevice : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!std::getenv("GST_REGISTRY")) ::setenv("GST_REGISTRY", MF_GST_REGISTRY, 1);
        GstMediaDevice::prepare_process();
    }
};

TEST_F(GstDevice, EveryFormatSoundsAsItsSourceAndAgreesOnItsLength) {
    struct Case {
        const char* file;
        bool gstreamer_knows_length;
    } cases[] = {
        {"tone440.wav", true}, {"tone440.mp3", true}, {"tone440.wma", true},
        {"noise_vbr_bare.mp3", false}, {"noise_cbr.mp3", true}, {"noise_mono22.mp3", true},
        {"noise.wma", true}, {"noise_ffmpeg.mp3", true}, {"tempo.mid", true},
        {"tag_end.mp3", false}, {"id3v2_id3v1_ape.mp3", false}, {"rf64.wav", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = fixture(c.file);
        const int ours = media_file_length_ms(path_text(file));
        {
            GstMediaDevice device("fakesink");
            ASSERT_TRUE(device.open(path_text(file)));
            EXPECT_EQ(device.position_ms(), 0);
            EXPECT_EQ(device.length_ms(), ours);
            if (c.gstreamer_knows_length) {
                EXPECT_NEAR(device.pipeline_duration_ms(), ours, 1);
            }
        }
        const Pcm pcm = capture(file);
        ASSERT_EQ(pcm.channels, 2);
        // The synthesiser renders in blocks of 10 ms and leaves out the last one.
        const double tolerance = std::string(c.file).ends_with(".mid") ? 10.0 : 1.0;
        EXPECT_NEAR(pcm.seconds() * 1000, ours, tolerance) << "played length";
        if (std::string(c.file).starts_with("tone440")) {
            for (int ch = 0; ch < 2; ++ch) {
                EXPECT_NEAR(frequency(pcm.channel[ch], pcm.rate, 0.5, 2.5), 440.0, 0.5);
                EXPECT_NEAR(rms(pcm.channel[ch], pcm.rate, 0.5, 2.5), 0.5 / std::sqrt(2.0), 0.02);
            }
        }
    }
}

// The sound of a file that also holds pictures plays; the pictures go nowhere.
TEST_F(GstDevice, TheSoundBesideAVideoStreamIsPlayed) {
    const Pcm pcm = capture(fixture("video.wma"));
    ASSERT_EQ(pcm.channels, 2);
    EXPECT_NEAR(pcm.seconds(), 3.0, 0.1);
    for (int ch = 0; ch < 2; ++ch) EXPECT_NEAR(frequency(pcm.channel[ch], pcm.rate, 0.5, 2.5), 440.0, 0.5);
}

TEST_F(GstDevice, VolumeScalesTheAmplitudeAndSilencesOneChannel) {
    const std::string tone = fixture("tone440.wav");
    const double full = 0.5 / std::sqrt(2.0);
    struct Case {
        int left, right;
        double left_rms, right_rms;
    } cases[] = {
        {500, 500, full / 2, full / 2},
        {1000, 0, full, 0},
        {250, 1000, full / 4, full},
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << ", " << c.right);
        const Pcm pcm = capture(tone, 0, c.left, c.right);
        ASSERT_EQ(pcm.channels, 2);
        EXPECT_NEAR(rms(pcm.channel[0], pcm.rate, 0.5, 2.5), c.left_rms, full * 0.01);
        EXPECT_NEAR(rms(pcm.channel[1], pcm.rate, 0.5, 2.5), c.right_rms, full * 0.01);
    }
}

// Where in `reference` the capture's samples from 100 ms on are found, in ms from the
// reference's start, searched within +-300 ms of `expected_ms`.
double found_at_ms(const Pcm& reference, const Pcm& played, int expected_ms) {
    const auto& ref = reference.channel[0];
    const auto& cap = played.channel[0];
    const int rate = reference.rate;
    const std::size_t skip = std::size_t(rate / 10), window = 2048;
    if (cap.size() < skip + window) return -1e9;
    double best = 1e300;
    long best_at = 0;
    const long centre = long(expected_ms) * rate / 1000 + long(skip);
    for (long at = centre - rate * 3 / 10; at <= centre + rate * 3 / 10; ++at) {
        if (at < 0 || std::size_t(at) + window > ref.size()) continue;
        double d = 0;
        for (std::size_t i = 0; i < window && d < best; ++i) {
            const double e = ref[std::size_t(at) + i] - cap[skip + i];
            d += e * e;
        }
        if (d < best) best = d, best_at = at;
    }
    return double(best_at - long(skip)) * 1000.0 / rate;
}

TEST_F(GstDevice, PlayFromAPositionStartsThereInTheSource) {
    struct Case {
        const char* file;
        double tolerance_ms;
    } cases[] = {
        {"noise.wav", 10}, {"noise_cbr.mp3", 10}, {"noise_vbr.mp3", 10},
        // No exact seek table in these, yet the accurate seek decodes up to the point.
        {"noise.wma", 10}, {"noise_vbr_bare.mp3", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = fixture(c.file);
        const Pcm whole = capture(file);
        const Pcm from = capture(file, 2500);
        const double at = found_at_ms(whole, from, 2500);
        std::printf("%-20s play from 2500 ms starts at %.2f ms of the source\n", c.file, at);
        EXPECT_NEAR(at, 2500, c.tolerance_ms);
        EXPECT_NEAR(from.seconds() * 1000, whole.seconds() * 1000 - 2500, c.tolerance_ms);
    }
}

TEST_F(GstDevice, PauseFreezesThePositionAndResumeGoesOn) {
    GstMediaDevice device("fakesink sync=true");
    ASSERT_TRUE(device.open(path_text(fixture("tone440.mp3"))));
    ASSERT_TRUE(device.play(-1));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(device.pause());
    const int paused_at = device.position_ms();
    EXPECT_GT(paused_at, 150);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(device.position_ms(), paused_at);
    const auto resumed = std::chrono::steady_clock::now();
    ASSERT_TRUE(device.resume());
    std::this_thread::sleep_for(300ms);
    const int position = device.position_ms();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - resumed);
    EXPECT_GT(position, paused_at + 150);
    EXPECT_LE(position, paused_at + elapsed.count() + 20) << "goes on from where it paused";
}

TEST_F(GstDevice, StopGoesBackToTheStartAndStaysOpen) {
    GstMediaDevice device("fakesink sync=true");
    ASSERT_TRUE(device.open(path_text(fixture("tone440.wav"))));
    ASSERT_TRUE(device.play(1000));
    std::this_thread::sleep_for(200ms);
    EXPECT_GT(device.position_ms(), 1100);
    ASSERT_TRUE(device.stop());
    EXPECT_TRUE(device.is_open());
    EXPECT_EQ(device.position_ms(), 0);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(device.position_ms(), 0);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(device.play(-1));
    std::this_thread::sleep_for(200ms);
    const int position = device.position_ms();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    EXPECT_GT(position, 100);
    EXPECT_LE(position, elapsed.count() + 20) << "plays from the start";
}

TEST_F(GstDevice, TheEndIsPositionEqualsLengthOnceAndARestartPlaysAgain) {
    const std::string wav = test::scratch_dir() + "/out.wav";
    for (const char* name : {"noise_vbr.mp3", "noise_vbr_bare.mp3", "tempo.mid", "tone.ogg"}) {
        SCOPED_TRACE(name);
        GstMediaDevice device(capture_sink(wav));
        ASSERT_TRUE(device.open(path_text(fixture(name))));
        const int length = device.length_ms();
        ASSERT_GT(length, 0);
        ASSERT_TRUE(device.play(-1));
        ASSERT_TRUE(play_to_end(device));
        EXPECT_EQ(device.position_ms(), length) << "stays at the end";
        EXPECT_TRUE(device.play(-1)) << "play at the end plays nothing";
        EXPECT_EQ(device.position_ms(), length);

        ASSERT_TRUE(device.play(0));
        EXPECT_LT(device.position_ms(), length);
        ASSERT_TRUE(play_to_end(device)) << "the second end";
        // A seek close to the end ends again, with the same rule.
        ASSERT_TRUE(device.play(length - 300));
        ASSERT_TRUE(play_to_end(device)) << "after a late seek";
        ASSERT_TRUE(device.play(length));
        ASSERT_TRUE(play_to_end(device)) << "after a seek to the very end";
    }
    fs::remove_all(fs::path(wav).parent_path());
}

// Onsets: 5 ms blocks that are loud when nothing was loud for the 100 ms before.
std::vector<double> onsets_ms(const Pcm& pcm) {
    std::vector<double> out;
    const std::size_t block = std::size_t(pcm.rate / 200);
    double last_loud = -1e9;
    for (std::size_t i = 0; i + block <= pcm.channel[0].size(); i += block) {
        const double t = double(i) * 1000 / pcm.rate;
        if (rms(pcm.channel[0], 1, double(i), double(i + block)) < 0.02) continue;
        if (t - last_loud > 100) out.push_back(t);
        last_loud = t;
    }
    return out;
}

TEST_F(GstDevice, MidiNotesSoundAtTheirTimesAcrossATempoChange) {
    const Pcm pcm = capture(fixture("tempo.mid"));
    ASSERT_GT(pcm.rate, 0);
    const auto onsets = onsets_ms(pcm);
    ASSERT_EQ(onsets.size(), 3u) << testing::PrintToString(onsets);
    EXPECT_NEAR(onsets[0], 0, 15);
    EXPECT_NEAR(onsets[1], 1000, 15);
    EXPECT_NEAR(onsets[2], 1500, 15);
    double peak = 0;
    for (double x : pcm.channel[0]) peak = std::max(peak, std::abs(x));
    EXPECT_GT(peak, 0.05) << "loud enough to hear";
    EXPECT_LT(peak, 1.0) << "not clipped";
}

TEST_F(GstDevice, BadFilesFailOrPlayWhatIsThereAndNothingIsLeftOpen) {
    const std::string dir = test::scratch_dir();
    std::ofstream(dir + "/empty.mp3");
    std::ofstream(dir + "/text.mp3") << std::string(5000, 'x') << "\nnot music at all\n";
    fs::create_directory(dir + "/folder.wav");
    // Neither may reach a decoder: a FIFO would hold the device for good.
    ASSERT_EQ(::mkfifo((dir + "/fifo.mp3").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", dir + "/zero.wav");
    fs::create_symlink("looping.wma", dir + "/looping.wma");
    fs::create_symlink("gone.mid", dir + "/dangling.mid");
    fs::copy_file(fixture("flac.wma"), dir + "/unplayable.wma");  // measured 0 too
    fs::copy_file(fixture("video_only.wma"), dir + "/no_sound.wma");
    GstMediaDevice device("fakesink");
    ASSERT_TRUE(device.open(path_text(fixture("tone440.wav"))));
    for (const char* name : {"missing.mp3", "empty.mp3", "text.mp3", "folder.wav", "fifo.mp3", "zero.wav",
                             "looping.wma", "dangling.mid", "unplayable.wma", "no_sound.wma"}) {
        SCOPED_TRACE(name);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(device.open(path_text(dir + "/" + name)));
        // Refused as soon as GStreamer knows, not at the open's time limit (5 s).
        EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
        EXPECT_FALSE(device.is_open());
        EXPECT_EQ(device.position_ms(), -1);
        EXPECT_EQ(device.length_ms(), 0);
        EXPECT_FALSE(device.play(0));
        int left = 1, right = 1;
        EXPECT_FALSE(device.volume(left, right));
        EXPECT_EQ(left + right, 0);
        EXPECT_FALSE(device.set_volume(500, 500));
    }
    fs::remove_all(dir);

    // A cut file plays what is there and ends by the same rule.
    for (const auto& [cut, within_ms] : {std::pair{"cut.mp3", 1.0}, std::pair{"cut50.wma", 5.0}}) {
        SCOPED_TRACE(cut);
        const std::string wav = test::scratch_dir() + "/out.wav";
        GstMediaDevice capture_device(capture_sink(wav));
        ASSERT_TRUE(capture_device.open(path_text(fixture(cut))));
        EXPECT_EQ(capture_device.length_ms(), media_file_length_ms(path_text(fixture(cut))));
        ASSERT_TRUE(capture_device.play(0));
        EXPECT_TRUE(play_to_end(capture_device));
        capture_device.close();
        EXPECT_NEAR(test::read_wav(wav).seconds() * 1000, media_file_length_ms(path_text(fixture(cut))), within_ms);
        fs::remove_all(fs::path(wav).parent_path());
    }
}

// A name that is not UTF-8 (GBK from a Windows archive) shows as its characters and
// still leads the length and the device to the very file.
TEST_F(GstDevice, AFileNamedInGbkIsMeasuredAndPlayed) {
    // Not the test's scratch folder: capture() empties that one.
    std::string scratch = (fs::temp_directory_path() / "mf-gbk-XXXXXX").string();
    ASSERT_NE(::mkdtemp(scratch.data()), nullptr);
    const std::string dir = scratch + "/\xD2\xF4\xC0\xD6";  // 音乐 in GBK
    fs::create_directory(dir);
    for (const char* name : {"tone440.mp3", "tempo.mid"}) {
        SCOPED_TRACE(name);
        const std::string extension = fs::path(name).extension().string();
        const std::string file = dir + "/\xB8\xE8" + extension;  // 歌 in GBK
        fs::copy_file(fixture(name), file);
        const Text path = text_from_os_path(file);
        EXPECT_EQ(path, path_text(scratch + "/音乐/歌" + extension));
        const int length = media_file_length_ms(path_text(fixture(name)));
        EXPECT_EQ(media_file_length_ms(path), length);
        const Pcm pcm = capture(file);
        EXPECT_NEAR(pcm.seconds() * 1000, length, extension == ".mid" ? 10.0 : 1.0);
    }
    fs::remove_all(scratch);
}

TEST_F(GstDevice, TheSinkComesFromTheEnvironmentWhenNotGiven) {
    const std::string wav = test::scratch_dir() + "/out.wav";
    const char* old = std::getenv("MF_PLAYER_AUDIO_SINK");
    const std::string saved = old ? old : "";
    ::setenv("MF_PLAYER_AUDIO_SINK", capture_sink(wav).c_str(), 1);
    {
        GstMediaDevice device;
        ASSERT_TRUE(device.open(path_text(fixture("tone440.wav"))));
        ASSERT_TRUE(device.play(2000));
        ASSERT_TRUE(play_to_end(device));
    }
    if (old) ::setenv("MF_PLAYER_AUDIO_SINK", saved.c_str(), 1);
    else ::unsetenv("MF_PLAYER_AUDIO_SINK");
    EXPECT_NEAR(test::read_wav(wav).seconds(), 1.0, 0.001);
    fs::remove_all(fs::path(wav).parent_path());
}

// MF_PLAYER_AUDIO_SINK is the user's own text: one that makes no sink fails every open
// at once, as a device with no output does.
TEST_F(GstDevice, ASinkDescriptionThatMakesNoSinkFailsTheOpen) {
    for (const char* sink : {"no-such-sink", "fakesink !", "fakesink ! ! fakesink", "audioconvert ! no-such-sink",
                             "identity", "audioconvert ! audioresample", "fakesink sync="}) {
        SCOPED_TRACE(sink);
        GstMediaDevice device(sink);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(device.open(path_text(fixture("tone440.wav"))));
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
        EXPECT_FALSE(device.is_open());
        EXPECT_FALSE(device.play(0));
    }
}

TEST_F(GstDevice, OpeningAnotherFileStartsItAtZeroWithFullVolume) {
    GstMediaDevice device("fakesink sync=true");
    ASSERT_TRUE(device.open(path_text(fixture("tone440.wav"))));
    ASSERT_TRUE(device.set_volume(300, 700));
    int left = 0, right = 0;
    ASSERT_TRUE(device.volume(left, right));
    EXPECT_EQ(left, 300);
    EXPECT_EQ(right, 700);
    ASSERT_TRUE(device.play(1500));
    ASSERT_TRUE(device.open(path_text(fixture("tone440.mp3"))));
    EXPECT_EQ(device.position_ms(), 0);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(device.position_ms(), 0) << "opened, not playing";
    ASSERT_TRUE(device.volume(left, right));
    EXPECT_EQ(left, 1000);
    EXPECT_EQ(right, 1000);
}

// What a listener hears of a device's output, in real time.
class Listener {
public:
    virtual ~Listener() = default;
    // The sink description to give the device; empty for the user's default output.
    virtual std::string sink() const = 0;
    virtual bool running() const = 0;
    // Frames heard so far, at 44.1 kHz.
    virtual std::size_t frames() const = 0;
    Pcm pcm() const {
        Pcm pcm;
        pcm.rate = 44100;
        pcm.channels = 2;
        pcm.channel = heard();
        return pcm;
    }

private:
    virtual std::vector<std::vector<double>> heard() const = 0;
};

std::string heard_file() {
    return (fs::temp_directory_path() / ("mf-heard-" + std::to_string(::getpid()) + ".raw")).string();
}

// A synchronised file sink of our own: it renders as a sound card does, with no server.
class FileSinkListener final : public Listener {
public:
    std::string sink() const override { return capture_.sink(); }
    bool running() const override { return true; }
    std::size_t frames() const override { return capture_.frames(); }

private:
    std::vector<std::vector<double>> heard() const override { return capture_.heard(); }
    test::RealTimeCapture capture_{heard_file()};
};

// The sound server's output, reached through `sink`.
class ServerListener final : public Listener {
public:
    explicit ServerListener(std::string sink) : sink_(std::move(sink)) {}
    std::string sink() const override { return sink_; }
    bool running() const override { return capture_.running(); }
    std::size_t frames() const override { return capture_.frames(); }

private:
    std::vector<std::vector<double>> heard() const override { return capture_.heard(); }
    std::string sink_;
    test::MonitorCapture capture_{heard_file()};
};

// The outputs a user's sound can take: the default (autoaudiosink, which finds the sound
// server), the server's sink named, a description of a bin, and a sink without a server.
struct Output {
    const char* name;
    const char* sink;  // nullptr: our real-time file sink
};
constexpr Output kOutputs[] = {
    {"the default output", ""},
    {"pulsesink", "pulsesink"},
    {"a sink description", "audioresample ! pulsesink"},
    {"a real-time file sink", nullptr},
};

std::unique_ptr<Listener> listen(const Output& output) {
    if (!output.sink) return std::make_unique<FileSinkListener>();
    return std::make_unique<ServerListener>(output.sink);
}

// The device's tests through a private sound server, with nothing set, as a user plays.
class GstDeviceHeard : public GstDevice {
protected:
    static void SetUpTestSuite() {
        GstDevice::SetUpTestSuite();
        server_ = new test::SoundServer;
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(server_->running()) << server_->error();
        env_.unset("MF_PLAYER_AUDIO_SINK");
    }

    static inline test::SoundServer* server_ = nullptr;
    test::ScopedEnv env_;
};

double db(double amplitude) { return 20 * std::log10(std::max(amplitude, 1e-9)); }

// RMS of the left channel in frames [from, to).
double rms_frames(const Pcm& pcm, std::size_t from, std::size_t to) {
    return rms(pcm.channel[0], 1, double(from), double(std::min(to, pcm.channel[0].size())));
}

double peak_frames(const Pcm& pcm, std::size_t from, std::size_t to) {
    double peak = 0;
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = from; i < std::min(to, pcm.channel[std::size_t(c)].size()); ++i)
            peak = std::max(peak, std::abs(pcm.channel[std::size_t(c)][i]));
    return peak;
}

constexpr double kToneRms = 0.5 / 1.4142135623730951;  // tone440: a sine of amplitude 0.5
constexpr std::size_t kFramesPerMs = 44100 / 1000;

TEST_F(GstDeviceHeard, ThePositionIsWhatIsHeardThroughPauseResumeAndSeek) {
    using Clock = std::chrono::steady_clock;
    struct Moment {
        std::size_t frame;
        int position;
        Clock::time_point at;
    };
    for (const Output& output : kOutputs) {
        SCOPED_TRACE(output.name);
        const auto listener = listen(output);
        ASSERT_TRUE(listener->running());
        GstMediaDevice device(listener->sink());
        ASSERT_TRUE(device.open(path_text(fixture("steps.wav"))));
        ASSERT_EQ(device.length_ms(), 10000);
        std::vector<Moment> playing;
        // The position every 40 ms for `span`: it holds while paused; while playing it runs
        // with the clock once the sound has started (within 200 ms). The first moment seen.
        auto watch = [&](std::chrono::milliseconds span, bool moving) {
            std::vector<Moment> seen;
            for (const auto until = Clock::now() + span; Clock::now() < until; std::this_thread::sleep_for(40ms))
                seen.push_back({listener->frames(), device.position_ms(), Clock::now()});
            const Moment* running = nullptr;
            for (const Moment& m : seen) {
                const double since = std::chrono::duration<double, std::milli>(m.at - seen.front().at).count();
                if (!moving) {
                    EXPECT_EQ(m.position, seen.front().position) << "paused";
                    continue;
                }
                if (since < 200) continue;
                if (!running) running = &m;
                const double ms = std::chrono::duration<double, std::milli>(m.at - running->at).count();
                EXPECT_NEAR(m.position - running->position, ms, 30 + ms * 0.02);
                playing.push_back(m);
            }
            return seen.front().position;
        };
        ASSERT_TRUE(device.play(0));
        EXPECT_LE(watch(1500ms, true), 60) << "starts at the start";
        ASSERT_TRUE(device.pause());
        const int paused_at = device.position_ms();
        EXPECT_GT(paused_at, 1300);
        EXPECT_EQ(watch(500ms, false), paused_at);
        ASSERT_TRUE(device.resume());
        EXPECT_NEAR(watch(1000ms, true), paused_at + 20, 40) << "resumes where it paused";
        // The player resumes by playing from where it paused.
        ASSERT_TRUE(device.pause());
        const int paused_again = device.position_ms();
        ASSERT_TRUE(device.play(paused_again));
        EXPECT_NEAR(watch(1000ms, true), paused_again + 20, 40) << "plays from where it paused";
        ASSERT_TRUE(device.play(7000));
        EXPECT_NEAR(watch(1500ms, true), 7020, 40) << "lands where the seek asked";

        // What was heard at each moment is the second the position named.
        const Pcm pcm = listener->pcm();
        for (const Moment& m : playing) {
            if (m.position % 1000 < 150 || m.position % 1000 > 850) continue;  // near a step
            EXPECT_EQ(test::second_heard(pcm.channel[0], pcm.rate, m.frame), m.position / 1000)
                << "at position " << m.position;
        }
    }
}

// Also a change of the balance: one channel turned off and on again while playing.
TEST_F(GstDeviceHeard, AVolumeChangeIsHeardAtOnce) {
    for (const Output& output : kOutputs) {
        SCOPED_TRACE(output.name);
        const auto listener = listen(output);
        ASSERT_TRUE(listener->running());
        std::vector<std::size_t> changed_at;
        {
            GstMediaDevice device(listener->sink());
            ASSERT_TRUE(device.open(path_text(fixture("tone440.wav"))));
            ASSERT_TRUE(device.play(0));
            std::this_thread::sleep_for(800ms);
            for (auto [left, right] : {std::pair{250, 250}, {250, 0}, {250, 250}}) {
                changed_at.push_back(listener->frames());
                ASSERT_TRUE(device.set_volume(left, right));
                std::this_thread::sleep_for(700ms);
            }
        }
        const Pcm pcm = listener->pcm();
        const std::size_t ms = kFramesPerMs;
        // Channel ch's level in dB over [at + from, at + to) ms.
        auto level = [&](int ch, std::size_t at, std::size_t from, std::size_t to) {
            const auto& x = pcm.channel[std::size_t(ch)];
            return db(rms(x, 1, double(at + from * ms), double(std::min(at + to * ms, x.size()))));
        };
        ASSERT_GT(changed_at[0], 400 * ms) << "the sink renders in real time";
        EXPECT_NEAR(level(0, changed_at[0] - 100 * ms, 0, 100), db(kToneRms), 0.5) << "before the change";
        EXPECT_NEAR(level(0, changed_at[0], 200, 400), db(kToneRms / 4), 0.5) << "200 ms after the change";
        EXPECT_NEAR(level(0, changed_at[1], 200, 400), db(kToneRms / 4), 0.5) << "the left channel kept";
        EXPECT_LT(level(1, changed_at[1], 200, 400), -60) << "the right channel turned off";
        EXPECT_NEAR(level(1, changed_at[2], 200, 400), db(kToneRms / 4), 0.5) << "and on again";
    }
}

// The median level of 25 ms windows (11 periods of the tone) in frames [from, to): a
// gap between two songs does not count.
double median_level(const Pcm& pcm, std::size_t from, std::size_t to) {
    std::vector<double> levels;
    for (std::size_t at = from; at + 25 * kFramesPerMs <= to; at += 25 * kFramesPerMs)
        levels.push_back(rms_frames(pcm, at, at + 25 * kFramesPerMs));
    if (levels.empty()) return 0;
    std::nth_element(levels.begin(), levels.begin() + long(levels.size() / 2), levels.end());
    return levels[levels.size() / 2];
}

// The first frame from `from` on that is not silent; the end when there is none.
std::size_t first_sound(const Pcm& pcm, std::size_t from) {
    const auto& x = pcm.channel[0];
    while (from < x.size() && std::abs(x[from]) < 0.01) ++from;
    return from;
}

TEST_F(GstDeviceHeard, NoSongStartsLouderThanTheVolumeAskedFor) {
    // The player's order: the slider's level is set while nothing is open (at start-up and
    // on every move), then each song is stopped, closed, opened, played and set to it.
    struct Case {
        const char* name;
        bool level_known_before;  // asked while nothing was open
        bool set_before_play;
    } cases[] = {
        {"slider set at start-up, then open, play, set", true, false},
        {"a fresh device: open, set, play", false, true},
    };
    const double limit = 0.5 * 0.2 * std::pow(10.0, 1.0 / 20);  // slider 20 + 1 dB
    for (const Output& output : kOutputs) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << output.name << ": " << c.name);
            const auto listener = listen(output);
            ASSERT_TRUE(listener->running());
            std::vector<std::size_t> starts;
            {
                MediaPlay media(std::make_unique<GstMediaDevice>(listener->sink()));
                if (c.level_known_before) media.set_volume(20, 20);
                for (const char* song : {"tone440.wav", "tone440.mp3", "tone440.wav"}) {
                    starts.push_back(listener->frames());
                    media.stop();
                    media.close();
                    ASSERT_TRUE(media.open(path_text(fixture(song))));
                    if (c.set_before_play) media.set_volume(20, 20);
                    ASSERT_TRUE(media.play(-1));
                    media.set_volume(20, 20);
                    // 600 ms of the song played, however long it took to start.
                    for (const auto until = std::chrono::steady_clock::now() + 5s;
                         media.position_ms() < 600 && std::chrono::steady_clock::now() < until;)
                        std::this_thread::sleep_for(20ms);
                }
            }
            const Pcm pcm = listener->pcm();
            for (std::size_t start : starts) {
                // Each song's first 500 ms from its first sample heard: the first song also
                // loads GStreamer, which takes its time on a busy machine.
                const std::size_t onset = first_sound(pcm, start);
                ASSERT_LT(onset, pcm.channel[0].size()) << "song starting at frame " << start << " heard";
                const std::size_t first_500ms = onset + 500 * kFramesPerMs;
                ASSERT_GE(pcm.channel[0].size(), first_500ms);
                EXPECT_LE(peak_frames(pcm, start, first_500ms), limit) << "song starting at frame " << start;
                EXPECT_NEAR(db(median_level(pcm, onset + 100 * kFramesPerMs, first_500ms)), db(kToneRms * 0.2), 0.5);
            }
        }
    }
}

TEST_F(GstDeviceHeard, TheClosingFadeIsHeardToSilence) {
    for (const Output& output : kOutputs) {
        SCOPED_TRACE(output.name);
        const auto listener = listen(output);
        ASSERT_TRUE(listener->running());
        std::size_t fade_from = 0;
        {
            MediaPlay media(std::make_unique<GstMediaDevice>(listener->sink()));
            media.set_volume(100, 100);
            ASSERT_TRUE(media.open(path_text(fixture("tone440.wav"))));
            ASSERT_TRUE(media.play(-1));
            media.set_volume(100, 100);
            std::this_thread::sleep_for(500ms);
            // The player's fade at closing: one step down every 10 ms, then the device goes.
            int v = 0;
            media.get_volume(v, v);
            ASSERT_EQ(v, 100);
            fade_from = listener->frames();
            for (int n = v - 1; n >= 0; --n) {
                media.set_volume(n, n);
                std::this_thread::sleep_for(10ms);
            }
        }
        const std::size_t closed_at = listener->frames();
        const Pcm pcm = listener->pcm();
        const std::size_t window = 50 * kFramesPerMs;
        ASSERT_GT(closed_at, fade_from + 4 * window);
        std::vector<double> levels;
        for (std::size_t at = fade_from; at + window <= closed_at; at += window)
            levels.push_back(rms_frames(pcm, at, at + window));
        for (std::size_t i = 1; i < levels.size(); ++i) EXPECT_LE(levels[i], levels[i - 1] * 1.02) << "window " << i;
        EXPECT_LT(levels[4], kToneRms * 0.9) << "falling within 200 ms";
        EXPECT_EQ(peak_frames(pcm, closed_at - 10 * kFramesPerMs, closed_at), 0.0) << "the last step, silence, was heard";
    }
}

// The player goes on to the next song when the position equals the length: that must
// come once the song's last moments were heard, and not cut them.
TEST_F(GstDeviceHeard, TheEndComesWhenTheSongWasHeardToItsEnd) {
    for (const Output& output : kOutputs) {
        SCOPED_TRACE(output.name);
        const auto listener = listen(output);
        ASSERT_TRUE(listener->running());
        GstMediaDevice device(listener->sink());
        ASSERT_TRUE(device.open(path_text(fixture("steps.wav"))));
        const std::size_t played_at = listener->frames();
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(device.play(8500));
        ASSERT_TRUE(play_to_end(device, 5s));
        const double took_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        const std::size_t ended_at = listener->frames();
        std::this_thread::sleep_for(300ms);  // what is still on its way
        const Pcm pcm = listener->pcm();
        const auto& x = pcm.channel[0];
        const std::size_t onset = first_sound(pcm, played_at);
        ASSERT_LT(onset, x.size()) << "heard";
        std::size_t last = x.size();
        while (last > onset && std::abs(x[last - 1]) < 0.01) --last;
        EXPECT_NEAR(double(last - onset) / kFramesPerMs, 1500, 30) << "the last 1.5 s heard whole";
        EXPECT_EQ(test::second_heard(x, pcm.rate, last - 10 * kFramesPerMs), 9) << "to the last second";
        EXPECT_LE(last, ended_at + 60 * kFramesPerMs) << "the end came once it was heard";
        EXPECT_LT(took_ms, 2500) << "and not long after";
    }
}

// A sound server that goes away mid-song: the song ends where it broke, as any stream
// that breaks, and nothing hangs; once the server is back, songs play again.
TEST_F(GstDeviceHeard, ASoundServerThatGoesAwayEndsTheSongWithoutAHang) {
    using Clock = std::chrono::steady_clock;
    for (const Output& output : kOutputs) {
        if (!output.sink) continue;  // no server
        SCOPED_TRACE(output.name);
        GstMediaDevice device(output.sink);
        ASSERT_TRUE(device.open(path_text(fixture("steps.wav"))));
        ASSERT_TRUE(device.play(0));
        std::this_thread::sleep_for(500ms);
        server_->stop();
        EXPECT_TRUE(play_to_end(device, 5s)) << "the song ends";
        auto t = Clock::now();
        device.close();
        EXPECT_LT(Clock::now() - t, 1s) << "the close";
        // With no server, the default output may find another (ALSA, where there is a
        // card); a sink that names the server cannot open.
        t = Clock::now();
        const bool opened = device.open(path_text(fixture("steps.wav")));
        EXPECT_LT(Clock::now() - t, 6s) << "the open gives up in time";
        if (*output.sink) {
            EXPECT_FALSE(opened);
        }
        device.close();

        ASSERT_TRUE(server_->start()) << server_->error();
        const auto listener = listen(output);
        ASSERT_TRUE(listener->running());
        ASSERT_TRUE(device.open(path_text(fixture("steps.wav")))) << "the server is back";
        ASSERT_TRUE(device.play(0));
        std::this_thread::sleep_for(600ms);
        EXPECT_GT(device.position_ms(), 300);
        EXPECT_LT(first_sound(listener->pcm(), 0), listener->frames()) << "and is heard";
    }
}

// The sound server's streams from this process, by index.
std::vector<std::string> our_streams() {
    std::vector<std::string> ids;
    std::istringstream lines(test::pactl("list short sink-inputs").value_or(""));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) ids.push_back(line.substr(0, line.find('\t')));
    return ids;
}

// The level of the stream heard from `from` (a frame count) to `ms` later, past its
// first 100 ms.
double heard_db(const Listener& listener, std::size_t from, std::chrono::milliseconds ms) {
    std::this_thread::sleep_for(ms);
    return db(median_level(listener.pcm(), from + 100 * kFramesPerMs, listener.frames()));
}

// The level a user gives the player in the system's mixer holds for the songs that
// follow, until the player's own slider moves; then the slider moves it by its share.
TEST_F(GstDeviceHeard, TheMixersLevelForThePlayerHoldsForTheNextSongs) {
    ServerListener listener("");
    ASSERT_TRUE(listener.running());
    MediaPlay media(std::make_unique<GstMediaDevice>());
    int slider = 50;
    media.set_volume(slider, slider);
    // The player's way to the next song, by a double click.
    auto next_song = [&] {
        media.stop();
        media.close();
        ASSERT_TRUE(media.open(path_text(fixture("steps.wav"))));
        ASSERT_TRUE(media.play(-1));
        media.set_volume(slider, slider);
        for (const auto until = std::chrono::steady_clock::now() + 5s;
             media.position_ms() < 300 && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(20ms);
    };
    next_song();
    std::size_t at = listener.frames();
    // steps.wav: a sine of amplitude 0.5 made stereo by ffmpeg, which shares it out.
    const double full = 0.5 / 2;
    EXPECT_NEAR(heard_db(listener, at, 500ms), db(full * 0.5), 0.5) << "the slider's level";

    // The mixer turns the player down to 30 % (0.3 cubed of the amplitude).
    const auto streams = our_streams();
    ASSERT_EQ(streams.size(), 1u);
    ASSERT_TRUE(test::pactl("set-sink-input-volume " + streams[0] + " 30%"));
    at = listener.frames();
    const double turned_down = heard_db(listener, at, 500ms);
    ASSERT_NEAR(turned_down, db(full * 0.027), 1.0) << "the mixer's level";

    next_song();
    ASSERT_TRUE(media.toggle_pause());
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(media.toggle_pause());
    ASSERT_TRUE(media.play(4000));
    at = listener.frames();
    EXPECT_NEAR(heard_db(listener, at, 500ms), turned_down, 3.0) << "the next song, after a pause and a seek";

    slider = 25;
    media.set_volume(slider, slider);
    at = listener.frames();
    EXPECT_NEAR(heard_db(listener, at, 500ms), turned_down - 6.02, 1.0) << "the slider halves what the mixer left";

    ASSERT_TRUE(test::pactl("set-sink-input-mute " + our_streams().at(0) + " 1"));
    std::this_thread::sleep_for(200ms);
    next_song();
    at = listener.frames();
    EXPECT_LT(heard_db(listener, at, 500ms), -80) << "muted in the mixer, the next song is silent";

    // Unmuted in the mixer: heard again, at the share the mixer left.
    ASSERT_TRUE(test::pactl("set-sink-input-mute " + our_streams().at(0) + " 0"));
    std::this_thread::sleep_for(200ms);
    next_song();
    at = listener.frames();
    EXPECT_NEAR(heard_db(listener, at, 500ms), turned_down - 6.02, 1.0) << "unmuted";

    // Turned up to 60 % (0.216) while the song is paused, then stopped: the next song.
    ASSERT_TRUE(media.toggle_pause());
    ASSERT_TRUE(test::pactl("set-sink-input-volume " + our_streams().at(0) + " 60%"));
    std::this_thread::sleep_for(200ms);
    next_song();
    at = listener.frames();
    EXPECT_NEAR(heard_db(listener, at, 500ms), db(full * 0.216), 1.0) << "changed while paused";
}

bool has_sound_card() {
    return fs::exists("/proc/asound/card0");
}

// With no usable output (no sound server and no sound card, or a server that refuses)
// a song is not shown playing in silence: the open fails, and at once.
TEST_F(GstDeviceHeard, WithNoUsableOutputTheOpenFailsAtOnce) {
    if (has_sound_card()) GTEST_SKIP() << "a sound card here plays without a server";
    const std::string empty = test::scratch_dir();
    ::chmod(empty.c_str(), 0700);
    struct Case {
        const char* name;
        std::function<void(test::ScopedEnv&)> before;
    } cases[] = {
        {"no sound server", [&](test::ScopedEnv& env) { env.set("XDG_RUNTIME_DIR", empty); }},
        {"a server that is gone", [](test::ScopedEnv&) { server_->stop(); }},
        {"a server address leading nowhere",
         [&](test::ScopedEnv& env) { env.set("PULSE_SERVER", "unix:" + empty + "/no-such-socket"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            test::ScopedEnv env;
            c.before(env);
            GstMediaDevice device;
            const auto started = std::chrono::steady_clock::now();
            EXPECT_FALSE(device.open(path_text(fixture("tone440.wav"))));
            EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
            EXPECT_FALSE(device.is_open());
            EXPECT_EQ(device.position_ms(), -1);
        }
        // Once the server is there, the next open plays.
        if (!server_->running()) {
            ASSERT_TRUE(server_->start()) << server_->error();
        }
        const auto listener = listen(kOutputs[0]);
        GstMediaDevice device;
        ASSERT_TRUE(device.open(path_text(fixture("tone440.wav"))));
        ASSERT_TRUE(device.play(0));
        std::this_thread::sleep_for(500ms);
        EXPECT_LT(first_sound(listener->pcm(), 0), listener->frames()) << "heard";
    }
    fs::remove_all(empty);
}

// A sound server that stops answering holds no call of the device past its limit, and
// songs play again once it goes on.
TEST_F(GstDeviceHeard, ASoundServerThatHangsHoldsNoCallPastItsLimit) {
    using Clock = std::chrono::steady_clock;
    struct Resume {
        ~Resume() { server_->resume(); }
    } resume_at_the_end;
    auto took = [](Clock::time_point since) { return Clock::now() - since; };

    server_->suspend();
    GstMediaDevice device;
    auto t = Clock::now();
    EXPECT_FALSE(device.open(path_text(fixture("steps.wav"))));
    EXPECT_LT(took(t), 5500ms) << "the open gives up within its limit";
    t = Clock::now();
    EXPECT_FALSE(device.open(path_text(fixture("steps.wav"))));
    EXPECT_LT(took(t), 100ms) << "while the output hangs, at once";

    server_->resume();
    const auto listener = listen(kOutputs[0]);
    ASSERT_TRUE(listener->running());
    bool opened = false;
    for (const auto until = Clock::now() + 10s; !opened && Clock::now() < until; std::this_thread::sleep_for(100ms))
        opened = device.open(path_text(fixture("steps.wav")));
    ASSERT_TRUE(opened) << "the server answers again";
    ASSERT_TRUE(device.play(0));
    std::this_thread::sleep_for(500ms);
    EXPECT_LT(first_sound(listener->pcm(), 0), listener->frames()) << "heard";

    // It hangs mid-song: the pause gives up, and the song has ended where it broke.
    server_->suspend();
    t = Clock::now();
    device.pause();
    EXPECT_LT(took(t), 2500ms);
    EXPECT_EQ(device.position_ms(), device.length_ms()) << "ended";
    t = Clock::now();
    device.close();
    EXPECT_LT(took(t), 1500ms);
}

// A sink description with more than one sink: every one plays at the slider's level.
TEST_F(GstDeviceHeard, EverySinkOfADescriptionFollowsTheSlider) {
    GstMediaDevice device("tee name=t ! queue ! pulsesink t. ! queue ! pulsesink");
    ASSERT_TRUE(device.open(path_text(fixture("steps.wav"))));
    ASSERT_TRUE(device.play(0));
    for (int level : {200, 700}) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(device.set_volume(level, level));
        std::this_thread::sleep_for(300ms);
        // Each stream's volume as the server applies it, in dB.
        const std::string streams = test::pactl("list sink-inputs").value_or("");
        const std::regex volume(R"(\n\s*Volume: front-left: \d+ / +\d+% / (-?[0-9.]+) dB)");
        int count = 0;
        for (auto m = std::sregex_iterator(streams.begin(), streams.end(), volume); m != std::sregex_iterator(); ++m, ++count)
            EXPECT_NEAR(std::stod((*m)[1]), db(level / 1000.0), 0.1);
        EXPECT_EQ(count, 2) << streams;
    }
}

// The one-tempo copy of a MIDI file has no name on disk, so a killed player leaves none.
TEST_F(GstDevice, AMidiFileIsPlayedWithoutATemporaryFile) {
    char dir[] = "/tmp/mf-tmpdir-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", dir, 1);
    {
        GstMediaDevice device("fakesink sync=true");
        ASSERT_TRUE(device.open(path_text(fixture("tempo.mid"))));
        ASSERT_TRUE(device.play(0));
        std::this_thread::sleep_for(200ms);
        EXPECT_GT(device.position_ms(), 100);
        EXPECT_TRUE(fs::is_empty(dir));
    }
    if (old) ::setenv("TMPDIR", saved.c_str(), 1);
    else ::unsetenv("TMPDIR");
    fs::remove_all(dir);
}

long thread_count() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Threads:", 0) == 0) return std::stol(line.substr(8));
    return -1;
}

// Each MIDI song makes a synthesiser on some streaming thread; none may leave threads behind.
TEST_F(GstDevice, SongAfterSongLeavesNoThreadsBehind) {
    GstMediaDevice device("fakesink");
    long after_first = 0;
    for (int song = 0; song < 6; ++song) {
        ASSERT_TRUE(device.open(path_text(fixture(song % 2 ? "tempo.mid" : "tone440.mp3"))));
        ASSERT_TRUE(device.play(0));
        ASSERT_TRUE(play_to_end(device));
        device.close();
        if (song == 1) after_first = thread_count();
    }
    EXPECT_LE(thread_count(), after_first + 2);
}

// A General MIDI song of four bars at 120 bpm, every note at velocity 100: piano
// chords, held strings, a bass line and a drum kit, as a song file would have them.
std::vector<std::uint8_t> general_midi_song() {
    std::vector<std::uint8_t> file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 5, 0x01, 0xE0};
    auto track = [&](const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>& events) {
        std::vector<std::uint8_t> body;
        for (const auto& [delta, e] : events) {
            std::vector<std::uint8_t> rev{std::uint8_t(delta & 0x7F)};
            for (std::uint32_t v = delta >> 7; v; v >>= 7) rev.push_back(std::uint8_t((v & 0x7F) | 0x80));
            body.insert(body.end(), rev.rbegin(), rev.rend());
            body.insert(body.end(), e.begin(), e.end());
        }
        body.insert(body.end(), {0, 0xFF, 0x2F, 0});
        const auto n = body.size();
        file.insert(file.end(), {'M', 'T', 'r', 'k', std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8),
                                 std::uint8_t(n)});
        file.insert(file.end(), body.begin(), body.end());
    };
    using Events = std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>;
    track({{0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20}}});
    // Notes of `length` ticks on `channel`, one group every `step` ticks, for 16 beats.
    auto notes = [](int channel, int program, std::vector<std::vector<int>> groups, std::uint32_t step, std::uint32_t length) {
        Events e{{0, {std::uint8_t(0xC0 | channel), std::uint8_t(program)}}};
        std::uint32_t rest = 0;
        for (std::uint32_t t = 0, i = 0; t < 16 * 480; t += step, ++i) {
            const auto& group = groups[i % groups.size()];
            for (std::size_t k = 0; k < group.size(); ++k)
                e.push_back({k == 0 ? rest : 0, {std::uint8_t(0x90 | channel), std::uint8_t(group[k]), 100}});
            for (std::size_t k = 0; k < group.size(); ++k)
                e.push_back({k == 0 ? length : 0, {std::uint8_t(0x80 | channel), std::uint8_t(group[k]), 0}});
            rest = step - length;
        }
        return e;
    };
    track(notes(0, 0, {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}}, 960, 900));   // piano
    track(notes(1, 48, {{48, 55, 64}, {45, 52, 60}}, 1920, 1900));                             // strings
    track(notes(2, 33, {{36}, {36}, {43}, {41}}, 480, 400));                                    // bass
    track(notes(9, 0, {{36, 42}, {42}, {38, 42}, {42}}, 240, 120));                             // drums
    return file;
}

TEST_F(GstDevice, MidiPlaysAtTheLevelOfOtherMusicWithoutClipping) {
    // Not in the scratch folder: the capture makes that afresh.
    const std::string song = (fs::temp_directory_path() / ("mf-gm-song-" + std::to_string(::getpid()) + ".mid")).string();
    const auto bytes = general_midi_song();
    std::ofstream(song, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const Pcm pcm = capture(song);
    ASSERT_GT(pcm.seconds(), 7.5);
    double sum = 0;
    std::size_t n = 0;
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = std::size_t(pcm.rate / 2); i < std::size_t(pcm.rate * 15 / 2); ++i, ++n)
            sum += pcm.channel[std::size_t(c)][i] * pcm.channel[std::size_t(c)][i];
    const double level = db(std::sqrt(sum / double(n)));
    const double peak = peak_frames(pcm, 0, pcm.channel[0].size());
    std::printf("General MIDI song at volume 100: %.1f dBFS RMS, peak %.1f dBFS\n", level, db(peak));
    EXPECT_GE(level, -20.0);
    EXPECT_LE(level, -12.0);
    EXPECT_LT(peak, 32767.0 / 32768) << "clipped";
    fs::remove(song);
}

}  // namespace
}  // namespace mf
