#include "backend/gst/gst_media_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <gst/gst.h>

#include "media/media_length.h"
#include "media/smf.h"
#include "text/encoding.h"

namespace mf {

namespace {

constexpr GstClockTime kOpenTimeLimit = 5 * GST_SECOND;
constexpr GstClockTime kStateTimeLimit = 1 * GST_SECOND;
// A seek that has not settled after this long is taken as settled.
constexpr auto kSeekSettleLimit = std::chrono::seconds(2);
constexpr int kPlayFlagAudio = 1 << 1;
constexpr std::size_t kLargestMidiFile = 16 * 1024 * 1024;

// The General MIDI sound fonts we know, the lightest (fastest to load) first.
constexpr const char* kSoundFonts[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
};
// FluidSynth's own gain (0.2) leaves General MIDI music far quieter than other files.
constexpr double kSynthGain = 0.8;

int ns_to_ms(gint64 ns) { return static_cast<int>((ns + GST_MSECOND / 2) / GST_MSECOND); }

void ensure_gst_initialised() {
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

const char* sound_font() {
    for (const char* path : kSoundFonts)
        if (::access(path, R_OK) == 0) return path;
    return nullptr;
}

// Sets the sound font and the loudness of the MIDI synthesiser when playbin makes one.
void on_element_setup(GstElement*, GstElement* element, gpointer) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (!factory || std::strcmp(GST_OBJECT_NAME(factory), "fluiddec") != 0) return;
    if (const char* font = sound_font()) g_object_set(element, "soundfont", font, nullptr);
    g_object_set(element, "synth-gain", kSynthGain, nullptr);
}

bool is_midi_file(const std::string& name) {
    std::uint8_t head[4] = {};
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool read = ::read(fd, head, sizeof head) == sizeof head;
    ::close(fd);
    return read && media::kind_of(head) == media::Kind::smf;
}

bool read_whole_file(const std::string& name, std::vector<std::uint8_t>& out) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) <= kLargestMidiFile;
    if (ok) {
        out.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (ok && done < out.size()) {
            const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
            if (n <= 0) ok = false;
            else done += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    return ok;
}

// A temporary copy of the bytes; its name, or empty when it could not be written.
std::string write_temporary_file(const std::vector<std::uint8_t>& bytes) {
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/mf-player-XXXXXX.mid";
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0) return {};
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (done != bytes.size()) {
        ::unlink(name.c_str());
        return {};
    }
    return name;
}

}  // namespace

GstMediaDevice::GstMediaDevice(std::string sink) : sink_(std::move(sink)) {
    if (sink_.empty()) {
        const char* env = std::getenv("MF_PLAYER_AUDIO_SINK");
        sink_ = env && *env ? env : "autoaudiosink";
    }
}

GstMediaDevice::~GstMediaDevice() {
    close();
    if (playbin_) {
        gst_element_set_state(playbin_, GST_STATE_NULL);
        gst_object_unref(playbin_);
    }
}

bool GstMediaDevice::build_pipeline() {
    if (playbin_) return true;
    // GStreamer is loaded with the first song, not at start-up: a player that only
    // lists files never pays its memory and time.
    ensure_gst_initialised();
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin) return false;
    GError* error = nullptr;
    GstElement* filter = gst_parse_bin_from_description(
        "audioconvert ! audiopanorama method=simple name=panorama ! volume name=volume", TRUE, &error);
    if (!filter) {
        g_clear_error(&error);
        gst_object_unref(playbin);
        return false;
    }
    GstElement* sink = gst_parse_bin_from_description(sink_.c_str(), TRUE, &error);
    if (!sink) {
        g_clear_error(&error);
        gst_object_unref(filter);
        gst_object_unref(playbin);
        return false;
    }
    g_clear_error(&error);  // a description may parse with a warning
    panorama_ = gst_bin_get_by_name(GST_BIN(filter), "panorama");
    volume_ = gst_bin_get_by_name(GST_BIN(filter), "volume");
    g_object_set(playbin, "flags", kPlayFlagAudio, "audio-filter", filter, "audio-sink", sink, nullptr);
    g_signal_connect(playbin, "element-setup", G_CALLBACK(on_element_setup), nullptr);
    // The elements hold their own references; ours are not needed past the pipeline's life.
    gst_object_unref(panorama_);
    gst_object_unref(volume_);
    playbin_ = playbin;
    return true;
}

bool GstMediaDevice::open(const Text& path) {
    close();
    if (!build_pipeline()) return false;
    const std::string name = os_path_from_text(path);
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return false;

    // GStreamer 1.22 plays MIDI files at their first tempo: play a copy at one tempo.
    std::string played = name;
    std::vector<std::uint8_t> bytes;
    if (is_midi_file(name) && !read_whole_file(name, bytes)) bytes.clear();
    if (!bytes.empty()) {
        const auto copy = media::smf_single_tempo(bytes);
        if (!copy.empty()) temporary_file_ = write_temporary_file(copy);
        if (!temporary_file_.empty()) played = temporary_file_;
    }
    bytes.clear();

    gchar* uri = gst_filename_to_uri(played.c_str(), nullptr);
    if (!uri) {
        remove_temporary_file();
        return false;
    }
    g_object_set(playbin_, "uri", uri, nullptr);
    g_free(uri);
    left_ = right_ = 1000;
    apply_volume();
    failed_ = ended_ = seeking_ = false;

    bool ok = gst_element_set_state(playbin_, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE &&
              gst_element_get_state(playbin_, nullptr, nullptr, kOpenTimeLimit) == GST_STATE_CHANGE_SUCCESS;
    open_ = true;
    drain_bus();
    gint audio_streams = 0;
    if (ok) g_object_get(playbin_, "n-audio", &audio_streams, nullptr);
    if (!ok || failed_ || audio_streams == 0) {
        close();
        return false;
    }
    // Our own length where we can read one: GStreamer cannot know it for MP3 without a
    // VBR header, and would report the MIDI copy's rounding.
    length_ = media_file_length_ms(path);
    if (length_ == 0) length_ = std::max(pipeline_duration_ms(), 0);
    last_position_ = 0;
    return true;
}

void GstMediaDevice::close() {
    if (playbin_) {
        gst_element_set_state(playbin_, GST_STATE_NULL);
        drain_bus();  // old messages must not reach the next file
    }
    remove_temporary_file();
    open_ = failed_ = ended_ = seeking_ = false;
    length_ = last_position_ = 0;
}

void GstMediaDevice::remove_temporary_file() {
    if (!temporary_file_.empty()) ::unlink(temporary_file_.c_str());
    temporary_file_.clear();
}

void GstMediaDevice::drain_bus() {
    GstBus* bus = gst_element_get_bus(playbin_);
    while (GstMessage* message = gst_bus_pop(bus)) {
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_EOS:
                // Calls drain the bus before they seek, so an end seen here is the
                // current stream's (also one reached by seeking to the very end).
                ended_ = true;
                break;
            case GST_MESSAGE_ERROR:
                // A stream that breaks while playing has ended where it broke.
                failed_ = ended_ = true;
                break;
            case GST_MESSAGE_ASYNC_DONE:
                seeking_ = false;
                break;
            default:
                break;
        }
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    if (seeking_ && std::chrono::steady_clock::now() - seek_started_ > kSeekSettleLimit) seeking_ = false;
}

bool GstMediaDevice::seek_to(int ms) {
    if (length_ > 0) ms = std::min(ms, length_);
    ms = std::max(ms, 0);
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    if (!gst_element_seek_simple(playbin_, GST_FORMAT_TIME, flags, static_cast<gint64>(ms) * GST_MSECOND))
        return false;
    ended_ = false;
    seeking_ = true;
    seek_started_ = std::chrono::steady_clock::now();
    last_position_ = ms;
    return true;
}

bool GstMediaDevice::play(int from_ms) {
    if (!open_) return false;
    drain_bus();
    if (from_ms >= 0 && !seek_to(from_ms)) return false;
    return gst_element_set_state(playbin_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

bool GstMediaDevice::pause() {
    if (!open_) return false;
    drain_bus();
    last_position_ = position_ms();
    return gst_element_set_state(playbin_, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
}

bool GstMediaDevice::resume() {
    if (!open_) return false;
    drain_bus();
    return gst_element_set_state(playbin_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

bool GstMediaDevice::stop() {
    if (!open_) return false;
    drain_bus();
    if (gst_element_set_state(playbin_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) return false;
    gst_element_get_state(playbin_, nullptr, nullptr, kStateTimeLimit);
    drain_bus();
    return seek_to(0);
}

int GstMediaDevice::position_ms() {
    if (!open_) return -1;
    drain_bus();
    // After the end the position is the length exactly, so the player sees the end once.
    if (ended_) {
        // A file of a kind we cannot measure: its end fixes its length.
        if (length_ == 0) length_ = std::max(pipeline_duration_ms(), last_position_);
        return length_;
    }
    gint64 ns = 0;
    if (!seeking_ && gst_element_query_position(playbin_, GST_FORMAT_TIME, &ns) && ns >= 0)
        last_position_ = ns_to_ms(ns);
    // Before the end, never the length: a position of exactly the length means "ended".
    if (length_ > 0) return std::min(last_position_, length_ - 1);
    return last_position_;
}

int GstMediaDevice::length_ms() {
    if (!open_) return 0;
    if (length_ == 0) length_ = std::max(pipeline_duration_ms(), 0);
    return length_;
}

int GstMediaDevice::pipeline_duration_ms() {
    gint64 ns = 0;
    if (!playbin_ || !gst_element_query_duration(playbin_, GST_FORMAT_TIME, &ns) || ns < 0) return -1;
    return ns_to_ms(ns);
}

bool GstMediaDevice::set_volume(int left, int right) {
    if (!open_) return false;
    left_ = std::clamp(left, 0, 1000);
    right_ = std::clamp(right, 0, 1000);
    apply_volume();
    return true;
}

bool GstMediaDevice::volume(int& left, int& right) {
    if (!open_) {
        left = right = 0;
        return false;
    }
    left = left_;
    right = right_;
    return true;
}

// The louder channel sets the volume; the panorama turns the other one down by its ratio.
void GstMediaDevice::apply_volume() {
    const int louder = std::max(left_, right_);
    float panorama = 0.0f;
    if (louder > 0 && left_ >= right_) panorama = static_cast<float>(right_) / left_ - 1.0f;
    else if (louder > 0) panorama = 1.0f - static_cast<float>(left_) / right_;
    g_object_set(panorama_, "panorama", panorama, nullptr);
    g_object_set(volume_, "volume", louder / 1000.0, nullptr);
}

}  // namespace mf
