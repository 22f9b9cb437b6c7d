#include "backend/gst/gst_media_device.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <gst/audio/audio.h>
#include <gst/audio/streamvolume.h>
#include <gst/base/gstbasetransform.h>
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
// A sound server applies a stream's new volume as it mixes its next block.
constexpr auto kServerLevelDelay = std::chrono::milliseconds(30);
// libpulse 16 may answer the time of a stream that is just being uncorked with nonsense,
// which the sink's clock then holds for good (the position stops, and the sound with it):
// the renderer is not asked for this long after the pipeline starts playing.
constexpr auto kStartSettleTime = std::chrono::milliseconds(150);
// The longest wait at a close for audio made at an older level to be heard.
constexpr auto kLevelHeardLimit = std::chrono::milliseconds(500);
constexpr std::size_t kLargestMidiFile = 16 * 1024 * 1024;

// The General MIDI sound fonts we know, the lightest (fastest to load) first.
constexpr const char* kSoundFonts[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
};
// A General MIDI song of four parts at velocity 100 comes out near -16 dBFS RMS with
// its peaks below -2 dBFS: as loud as other music, with room left before clipping.
constexpr double kSynthGain = 0.3;

int ns_to_ms(gint64 ns) { return static_cast<int>((ns + GST_MSECOND / 2) / GST_MSECOND); }

void ensure_gst_initialised() {
    static std::once_flag once;
    std::call_once(once, [] {
        // A synthesiser's sound font is megabytes of samples, made and freed on streaming
        // threads once per MIDI song. glibc raises its mmap threshold after the first
        // such free, so later fonts land in the threads' heaps, where freed pages stay
        // resident (+16 MB a pass over a few MIDI songs). A fixed threshold keeps big
        // blocks in mappings of their own, returned to the system when freed.
        ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
        gst_init(nullptr, nullptr);
    });
}

const char* sound_font() {
    for (const char* path : kSoundFonts)
        if (::access(path, R_OK) == 0) return path;
    return nullptr;
}

// Sets the sound font and the loudness of the MIDI synthesiser when the decoder makes one.
void on_element_added(GstBin*, GstBin*, GstElement* element, gpointer) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (!factory || std::strcmp(GST_OBJECT_NAME(factory), "fluiddec") != 0) return;
    if (const char* font = sound_font()) g_object_set(element, "soundfont", font, nullptr);
    g_object_set(element, "synth-gain", kSynthGain, nullptr);
}

// Opened without blocking, and only when it is (still) a regular file: the path may have
// been swapped for a FIFO since it was checked.
int open_regular_file(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool is_midi_file(const std::string& name) {
    std::uint8_t head[4] = {};
    const int fd = open_regular_file(name);
    if (fd < 0) return false;
    const bool read = ::read(fd, head, sizeof head) == sizeof head;
    ::close(fd);
    return read && media::kind_of(head) == media::Kind::smf;
}

bool read_whole_file(const std::string& name, std::vector<std::uint8_t>& out) {
    const int fd = open_regular_file(name);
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

// The bytes in an anonymous in-memory file: it has no name on disk, so nothing is left
// behind however the process ends. -1 on failure.
int memory_file(const std::vector<std::uint8_t>& bytes) {
    const int fd = ::memfd_create("mf-player-midi", MFD_CLOEXEC);
    if (fd < 0) return -1;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done != bytes.size()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The element that renders in a sink description's bin: a sink that is no bin.
GstElement* rendering_sink(GstElement* bin) {
    GstElement* found = nullptr;
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(bin));
    GValue item = G_VALUE_INIT;
    while (!found && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        if (GST_OBJECT_FLAG_IS_SET(element, GST_ELEMENT_FLAG_SINK) && !GST_IS_BIN(element))
            found = GST_ELEMENT(gst_object_ref(element));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

// A synchronised sink holds one buffer, already past the volume, while it waits for its
// time, so a change of the volume waits behind it. A WAV file comes in buffers of 40 ms,
// WMA in 46 ms: such buffers go on in pieces of 20 ms (sharing the memory). MP3 frames
// (26 ms) and synthesised MIDI pass as they are: every piece costs the sink a wake-up.
// Not needed when the renderer applies the volume itself.
GstPadProbeReturn split_long_buffer(GstPad* pad, GstPadProbeInfo* info, gpointer split) {
    constexpr GstClockTime kLongest = 30 * GST_MSECOND, kPiece = 20 * GST_MSECOND;
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!static_cast<std::atomic<bool>*>(split)->load(std::memory_order_relaxed) || !buffer ||
        !GST_BUFFER_DURATION_IS_VALID(buffer) || GST_BUFFER_DURATION(buffer) <= kLongest ||
        !GST_BUFFER_PTS_IS_VALID(buffer))
        return GST_PAD_PROBE_OK;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    GstAudioInfo audio;
    const bool known = caps && gst_audio_info_from_caps(&audio, caps) && GST_AUDIO_INFO_BPF(&audio) > 0 &&
                       GST_AUDIO_INFO_RATE(&audio) > 0 && GST_AUDIO_INFO_LAYOUT(&audio) == GST_AUDIO_LAYOUT_INTERLEAVED;
    if (caps) gst_caps_unref(caps);
    if (!known) return GST_PAD_PROBE_OK;
    const gsize bpf = static_cast<gsize>(GST_AUDIO_INFO_BPF(&audio));
    const gsize frames = gst_buffer_get_size(buffer) / bpf;
    const auto rate = static_cast<guint64>(GST_AUDIO_INFO_RATE(&audio));
    const gsize piece = std::max<gsize>(gst_util_uint64_scale(kPiece, rate, GST_SECOND), 1);
    GstFlowReturn flow = GST_FLOW_OK;
    for (gsize at = 0; at < frames && flow == GST_FLOW_OK; at += piece) {
        const gsize n = std::min(piece, frames - at);
        GstBuffer* part = gst_buffer_copy_region(buffer, GST_BUFFER_COPY_ALL, at * bpf, n * bpf);
        GST_BUFFER_PTS(part) = GST_BUFFER_PTS(buffer) + gst_util_uint64_scale(at, GST_SECOND, rate);
        GST_BUFFER_DURATION(part) = gst_util_uint64_scale(at + n, GST_SECOND, rate) -
                                    gst_util_uint64_scale(at, GST_SECOND, rate);
        GST_BUFFER_OFFSET(part) = GST_BUFFER_OFFSET_IS_VALID(buffer) ? GST_BUFFER_OFFSET(buffer) + at
                                                                        : GST_BUFFER_OFFSET_NONE;
        GST_BUFFER_OFFSET_END(part) = GST_BUFFER_OFFSET_IS_VALID(buffer) ? GST_BUFFER_OFFSET(buffer) + at + n
                                                                            : GST_BUFFER_OFFSET_NONE;
        if (at > 0) GST_BUFFER_FLAG_UNSET(part, GST_BUFFER_FLAG_DISCONT);
        flow = gst_pad_chain(pad, part);  // the pieces are short: they pass this probe
    }
    gst_buffer_unref(buffer);
    GST_PAD_PROBE_INFO_FLOW_RETURN(info) = flow;
    return GST_PAD_PROBE_HANDLED;
}

// Remembers where the audio that has passed the volume ends: up to there it may still be
// on its way to the output at an older level.
GstPadProbeReturn on_buffer_past_volume(GstPad*, GstPadProbeInfo* info, gpointer data) {
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (buffer && GST_BUFFER_PTS_IS_VALID(buffer) && GST_BUFFER_DURATION_IS_VALID(buffer))
        static_cast<std::atomic<std::int64_t>*>(data)->store(
            static_cast<std::int64_t>(GST_BUFFER_PTS(buffer) + GST_BUFFER_DURATION(buffer)), std::memory_order_relaxed);
    return GST_PAD_PROBE_OK;
}

// The decoder's first audio stream goes to the output. Other streams stay unlinked: a
// file with no sound at all stops with a not-linked error and fails to open.
void on_pad_added(GstElement*, GstPad* pad, gpointer data) {
    auto* output = static_cast<GstPad*>(data);
    if (gst_pad_is_linked(output)) return;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* s = caps && !gst_caps_is_empty(caps) ? gst_caps_get_structure(caps, 0) : nullptr;
    if (s && g_str_has_prefix(gst_structure_get_name(s), "audio/")) gst_pad_link(pad, output);
    if (caps) gst_caps_unref(caps);
}

}  // namespace

GstMediaDevice::GstMediaDevice(std::string sink) : sink_(std::move(sink)) {
    if (sink_.empty()) {
        const char* env = std::getenv("MF_PLAYER_AUDIO_SINK");
        sink_ = env && *env ? env : "autoaudiosink";
    }
}

void GstMediaDevice::prepare_process() {
    // FluidSynth loads a sound font with OpenMP: every streaming thread that makes a
    // synthesiser would keep a team of idle worker threads, each with its own heap.
    // One thread loads the small General MIDI font in milliseconds all the same.
    ::setenv("OMP_NUM_THREADS", "1", 0);
}

GstMediaDevice::~GstMediaDevice() {
    close();
    if (pipeline_) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_query_unref(position_query_);
        gst_object_unref(bus_);
        gst_object_unref(pipeline_);
    }
}

bool GstMediaDevice::build_pipeline() {
    if (pipeline_) return true;
    // GStreamer is loaded with the first song, not at start-up: a player that only
    // lists files never pays its memory and time.
    ensure_gst_initialised();
    GError* error = nullptr;
    GstElement* sink = gst_parse_bin_from_description(sink_.c_str(), TRUE, &error);
    g_clear_error(&error);  // a description may parse with a warning
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* panorama = gst_element_factory_make("audiopanorama", nullptr);
    GstElement* volume = gst_element_factory_make("volume", nullptr);
    GstElement* decoder = gst_element_factory_make("uridecodebin", nullptr);
    GstElement* pipeline = gst_pipeline_new(nullptr);
    if (!sink || !convert || !resample || !panorama || !volume || !decoder || !pipeline) {
        for (GstElement* e : {sink, convert, resample, panorama, volume, decoder, pipeline})
            if (e) gst_object_unref(gst_object_ref_sink(e));
        return false;
    }
    // The decoder feeds the output in its own thread, with no queue between them: a local
    // file needs none, and a queue would wake a second thread for every buffer played.
    // Left/right and volume sit right before the sink, so a change is heard at once.
    GstElement* output = gst_bin_new("output");
    gst_bin_add_many(GST_BIN(output), convert, resample, panorama, volume, sink, nullptr);
    // Made stereo before the panorama: with the same format on both sides it can let the
    // sound through untouched while both channels are at one level.
    GstCaps* stereo = gst_caps_new_simple("audio/x-raw", "channels", G_TYPE_INT, 2, nullptr);
    gst_element_link(convert, resample);
    gst_element_link_filtered(resample, panorama, stereo);
    gst_element_link_many(panorama, volume, sink, nullptr);
    gst_caps_unref(stereo);
    GstPad* convert_sink = gst_element_get_static_pad(convert, "sink");
    GstPad* output_pad = gst_ghost_pad_new("sink", convert_sink);
    gst_element_add_pad(output, output_pad);
    gst_pad_add_probe(convert_sink, GST_PAD_PROBE_TYPE_BUFFER, split_long_buffer, &split_buffers_, nullptr);
    gst_object_unref(convert_sink);
    gst_util_set_object_arg(G_OBJECT(panorama), "method", "simple");
    GstPad* volume_src = gst_element_get_static_pad(volume, "src");
    gst_pad_add_probe(volume_src, GST_PAD_PROBE_TYPE_BUFFER, on_buffer_past_volume, &past_volume_end_ns_, nullptr);
    gst_object_unref(volume_src);

    gst_bin_add_many(GST_BIN(pipeline), decoder, output, nullptr);
    g_signal_connect(decoder, "pad-added", G_CALLBACK(on_pad_added), output_pad);
    g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(on_element_added), nullptr);
    // The elements live as long as the pipeline, which outlives every use of them.
    panorama_ = panorama;
    volume_ = volume;
    decoder_ = decoder;
    output_pad_ = output_pad;
    pipeline_ = pipeline;
    bus_ = gst_element_get_bus(pipeline);
    position_query_ = gst_query_new_position(GST_FORMAT_TIME);
    apply_level(out_left_, out_right_);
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
    midi_ = is_midi_file(name);
    if (midi_ && !read_whole_file(name, bytes)) bytes.clear();
    if (!bytes.empty()) {
        const auto copy = media::smf_single_tempo(bytes);
        if (!copy.empty()) midi_copy_fd_ = memory_file(copy);
        if (midi_copy_fd_ >= 0) played = "/proc/self/fd/" + std::to_string(midi_copy_fd_);
    }
    bytes.clear();

    gchar* uri = gst_filename_to_uri(played.c_str(), nullptr);
    if (!uri) {
        release_midi_copy();
        return false;
    }
    g_object_set(decoder_, "uri", uri, nullptr);
    g_free(uri);
    // A newly opened device reports full volume, yet is heard at the last level asked
    // for until the player sets its own: no song starts louder than the slider.
    left_ = right_ = 1000;
    failed_ = ended_ = seeking_ = playing_ = false;
    old_level_until_ns_ = -1;
    past_volume_end_ns_.store(-1, std::memory_order_relaxed);

    // The sink makes the element that renders as it gets ready; that one gets the level
    // before its stream starts.
    bool ok = gst_element_set_state(pipeline_, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE && find_renderer();
    if (ok) apply_level(out_left_, out_right_);
    ok = ok && gst_element_set_state(pipeline_, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE && wait_for_preroll();
    open_ = true;
    prerolled_ = true;
    preroll_level_ = bin_level_;
    drain_bus();
    if (!ok || failed_ || !gst_pad_is_linked(output_pad_)) {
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
    if (pipeline_) {
        wait_until_level_heard();
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        drain_bus();  // old messages must not reach the next file
    }
    release_renderer();
    release_midi_copy();
    if (midi_) {
        // The synthesiser and its sound font were freed on a streaming thread, into that
        // thread's own heap: give the pages back, or every MIDI song adds megabytes.
        ::malloc_trim(0);
        midi_ = false;
    }
    open_ = failed_ = ended_ = seeking_ = playing_ = prerolled_ = false;
    length_ = last_position_ = 0;
}

// The element that renders; false when the sink description holds no sink.
bool GstMediaDevice::find_renderer() {
    release_renderer();
    GstElement* output = GST_ELEMENT(gst_pad_get_parent(output_pad_));
    renderer_ = rendering_sink(output);
    gst_object_unref(output);
    split_buffers_.store(!renderer_has_volume(), std::memory_order_relaxed);
    return renderer_ != nullptr;
}

void GstMediaDevice::release_renderer() {
    if (renderer_) gst_object_unref(renderer_);
    renderer_ = nullptr;
}

// pulsesink has a volume of its own, applied by the sound server as it mixes: a change
// is heard at once, not after the sink's buffer.
bool GstMediaDevice::renderer_has_volume() const {
    return renderer_ && GST_IS_STREAM_VOLUME(renderer_);
}

// A close right after a volume change (the fade at the end of the program) lets the
// last level reach the output first, so that the last step is heard rather than cut.
void GstMediaDevice::wait_until_level_heard() {
    if (!open_ || !playing_ || ended_) return;
    if (renderer_has_volume()) {
        std::this_thread::sleep_until(level_changed_ + kServerLevelDelay);
        return;
    }
    // Audio that passed our volume before the change is still on its way: wait until the
    // renderer has played it and a little of what followed.
    if (old_level_until_ns_ < 0) return;
    const gint64 until = old_level_until_ns_ + 10 * static_cast<gint64>(GST_MSECOND);
    const auto give_up = std::chrono::steady_clock::now() + kLevelHeardLimit;
    gint64 ns = -1;
    while (gst_element_query_position(renderer_, GST_FORMAT_TIME, &ns) && ns < until &&
           std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void GstMediaDevice::release_midi_copy() {
    if (midi_copy_fd_ >= 0) ::close(midi_copy_fd_);
    midi_copy_fd_ = -1;
}

void GstMediaDevice::take(GstMessage* message) {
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

void GstMediaDevice::drain_bus() {
    while (GstMessage* message = gst_bus_pop(bus_)) take(message);
    if (seeking_ && std::chrono::steady_clock::now() - seek_started_ > kSeekSettleLimit) seeking_ = false;
}

// True once the pipeline has prerolled; false on an error or after the time limit.
bool GstMediaDevice::wait_for_preroll() {
    const auto types = static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_EOS);
    const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(kOpenTimeLimit);
    while (!failed_) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        GstMessage* message = gst_bus_timed_pop_filtered(bus_, static_cast<GstClockTime>(left.count()), types);
        if (!message) return false;
        const bool done = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE;
        take(message);
        if (done) return !failed_;
    }
    return false;
}

bool GstMediaDevice::seek_to(int ms) {
    if (length_ > 0) ms = std::min(ms, length_);
    ms = std::max(ms, 0);
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    if (!gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, flags, static_cast<gint64>(ms) * GST_MSECOND))
        return false;
    ended_ = false;
    seeking_ = true;
    seek_started_ = std::chrono::steady_clock::now();
    old_level_until_ns_ = -1;  // the flush dropped what was on its way
    last_position_ = ms;
    return true;
}

bool GstMediaDevice::play(int from_ms) {
    if (!open_) return false;
    drain_bus();
    // A preroll made at another level than the one now asked for is made again, so the
    // first sample heard is at the level asked for.
    const bool stale = prerolled_ && preroll_level_ != bin_level_;
    if (from_ms < 0 && stale && !ended_) from_ms = last_position_;
    if (from_ms >= 0 && !seek_to(from_ms)) return false;
    if (!start_playing()) return false;
    prerolled_ = false;
    return true;
}

bool GstMediaDevice::start_playing() {
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return false;
    playing_ = true;
    started_ = std::chrono::steady_clock::now();
    return true;
}

bool GstMediaDevice::pause() {
    if (!open_) return false;
    drain_bus();
    last_position_ = position_ms();
    if (gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) return false;
    playing_ = false;
    return true;
}

bool GstMediaDevice::resume() {
    if (!open_) return false;
    drain_bus();
    if (!start_playing()) return false;
    prerolled_ = false;
    return true;
}

bool GstMediaDevice::stop() {
    if (!open_) return false;
    drain_bus();
    if (gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) return false;
    playing_ = false;
    gst_element_get_state(pipeline_, nullptr, nullptr, kStateTimeLimit);
    drain_bus();
    if (!seek_to(0)) return false;
    prerolled_ = true;
    preroll_level_ = bin_level_;
    return true;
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
    // The renderer itself knows what has been played; asking the pipeline asks every sink
    // in turn. The query is made once: an answered one carries the answer, others are not
    // read. It is not asked while the start settles (kStartSettleTime): the position stays
    // where playing started.
    gint64 ns = -1;
    const bool settling = playing_ && std::chrono::steady_clock::now() - started_ < kStartSettleTime;
    if (!seeking_ && !settling && gst_element_query(renderer_, position_query_))
        gst_query_parse_position(position_query_, nullptr, &ns);
    if (ns >= 0) last_position_ = ns_to_ms(ns);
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
    if (!pipeline_ || !gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &ns) || ns < 0) return -1;
    return ns_to_ms(ns);
}

bool GstMediaDevice::set_volume(int left, int right) {
    left = std::clamp(left, 0, 1000);
    right = std::clamp(right, 0, 1000);
    // Asked while nothing is open, the level is what the next song starts at.
    apply_level(left, right);
    if (!open_) return false;
    left_ = left;
    right_ = right;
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
void GstMediaDevice::apply_level(int left, int right) {
    if (left != out_left_ || right != out_right_) {
        level_changed_ = std::chrono::steady_clock::now();
        old_level_until_ns_ = past_volume_end_ns_.load(std::memory_order_relaxed);
    }
    out_left_ = left;
    out_right_ = right;
    if (!pipeline_) return;
    const int louder = std::max(left, right);
    float panorama = 0.0f;
    if (louder > 0 && left >= right) panorama = static_cast<float>(right) / left - 1.0f;
    else if (louder > 0) panorama = 1.0f - static_cast<float>(left) / right;
    const double level = louder / 1000.0;
    const bool own_volume = renderer_has_volume();
    bin_level_ = {panorama, own_volume ? 1.0 : level};
    g_object_set(panorama_, "panorama", panorama, nullptr);
    // Both channels at one level: nothing to pan, the buffers pass as they are.
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(panorama_), panorama == 0.0f);
    if (own_volume) gst_stream_volume_set_volume(GST_STREAM_VOLUME(renderer_), GST_STREAM_VOLUME_FORMAT_LINEAR, level);
    g_object_set(volume_, "volume", bin_level_.volume, nullptr);
}

}  // namespace mf
