#include "backend/gst/gst_media_device.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

// What the pipeline's own threads share with the device. It lives as long as the longer
// of the two: a pipeline abandoned to its thread may outlive the device.
struct GstPipelineShared {
    std::atomic<bool> split_buffers{true};             // while the level is applied in our elements
    std::atomic<std::int64_t> past_volume_end_ns{-1};  // end of the last buffer past them
    // The level the sound server gives each renderer's stream, as last read.
    struct Heard {
        double volume = 1.0;
        bool mute = false;
        bool fresh = false;  // read since the device last looked
    };
    std::mutex mutex;
    std::vector<Heard> heard;
};

namespace {

// An open gives up after this long, whatever it waits for (a sound server that stopped
// answering holds it for minutes); releasing what it made may take a second more.
constexpr auto kOpenTimeLimit = std::chrono::seconds(4);
// The other calls that may wait on a sound server: a state change, a seek.
constexpr auto kCallTimeLimit = std::chrono::seconds(2);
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
// Enough of the stream volumes sent lately to know ours when the server reads one back.
constexpr std::size_t kSentLevelsKept = 32;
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

const char* factory_name(GstElement* element) {
    GstElementFactory* factory = element ? gst_element_get_factory(element) : nullptr;
    return factory ? GST_OBJECT_NAME(factory) : "";
}

// Sets the sound font and the loudness of the MIDI synthesiser when the decoder makes one.
void on_element_added(GstBin*, GstBin*, GstElement* element, gpointer) {
    if (std::strcmp(factory_name(element), "fluiddec") != 0) return;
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

GstPipelineShared& shared_of(gpointer data) {
    return **static_cast<std::shared_ptr<GstPipelineShared>*>(data);
}

// A reference to the shared data for a callback of the pipeline, dropped with it.
gpointer share(const std::shared_ptr<GstPipelineShared>& shared) {
    return new std::shared_ptr<GstPipelineShared>(shared);
}
void unshare(gpointer data) {
    delete static_cast<std::shared_ptr<GstPipelineShared>*>(data);
}

// The elements that render in a sink description's bin: the sinks that are no bins.
std::vector<GstElement*> rendering_sinks(GstElement* bin) {
    std::vector<GstElement*> found;
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(bin));
    GValue item = G_VALUE_INIT;
    for (bool more = true; more;) {
        switch (gst_iterator_next(it, &item)) {
            case GST_ITERATOR_OK: {
                auto* element = GST_ELEMENT(g_value_get_object(&item));
                if (GST_OBJECT_FLAG_IS_SET(element, GST_ELEMENT_FLAG_SINK) && !GST_IS_BIN(element))
                    found.push_back(GST_ELEMENT(gst_object_ref(element)));
                g_value_reset(&item);
                break;
            }
            case GST_ITERATOR_RESYNC:
                for (GstElement* e : found) gst_object_unref(e);
                found.clear();
                gst_iterator_resync(it);
                break;
            default:
                more = false;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

// autoaudiosink finds no usable output (no sound server, no sound card, a server that
// refuses): it then plays to a fake sink of its own, in silence.
bool is_fallback_sink(GstElement* sink) {
    auto* parent = GST_ELEMENT(gst_object_get_parent(GST_OBJECT(sink)));
    const bool fallback = std::strcmp(factory_name(sink), "fakesink") == 0 &&
                          std::strcmp(factory_name(parent), "autoaudiosink") == 0;
    if (parent) gst_object_unref(parent);
    return fallback;
}

// The sound server tells a renderer that its stream changed (a mixer sets its volume or
// mute); the streaming thread reads the new level and keeps it for the device.
struct StreamWatch {
    std::shared_ptr<GstPipelineShared> shared;
    std::size_t index;
};
void read_stream_level(GstElement* renderer, GstPipelineShared& shared, std::size_t index) {
    auto* volume = GST_STREAM_VOLUME(renderer);
    const double level = gst_stream_volume_get_volume(volume, GST_STREAM_VOLUME_FORMAT_LINEAR);  // asks the server
    const bool mute = gst_stream_volume_get_mute(volume);
    std::lock_guard lock(shared.mutex);
    if (index < shared.heard.size()) shared.heard[index] = {level, mute, true};
}
void on_stream_level_changed(GObject* renderer, GParamSpec*, gpointer data) {
    const auto& watch = *static_cast<StreamWatch*>(data);
    read_stream_level(GST_ELEMENT(renderer), *watch.shared, watch.index);
}
void drop_watch(gpointer data, GClosure*) {
    delete static_cast<StreamWatch*>(data);
}

// The element factories that can take `caps` in, of the kinds that decode a file, the
// best ranked first.
GList* factories_taking(const char* caps_text) {
    GList* all = gst_element_factory_list_get_elements(
        GST_ELEMENT_FACTORY_TYPE_DECODER | GST_ELEMENT_FACTORY_TYPE_DEMUXER | GST_ELEMENT_FACTORY_TYPE_PARSER,
        GST_RANK_MARGINAL);
    GstCaps* caps = gst_caps_from_string(caps_text);
    GList* taking = caps ? gst_element_factory_list_filter(all, caps, GST_PAD_SINK, FALSE) : nullptr;
    if (caps) gst_caps_unref(caps);
    gst_plugin_feature_list_free(all);
    return g_list_sort(taking, gst_plugin_feature_rank_compare_func);
}

// Makes one element of the factory and drops it: loads its plugin and readies its class.
void warm(GstElementFactory* factory) {
    if (GstElement* element = gst_element_factory_create(factory, nullptr)) gst_object_unref(gst_object_ref_sink(element));
}
void warm(const char* name) {
    if (GstElementFactory* factory = gst_element_factory_find(name)) {
        warm(factory);
        gst_object_unref(factory);
    }
}

// A synchronised sink holds one buffer, already past the volume, while it waits for its
// time, so a change of the volume waits behind it. A WAV file comes in buffers of 40 ms,
// WMA in 46 ms: such buffers go on in pieces of 20 ms (sharing the memory). MP3 frames
// (26 ms) and synthesised MIDI pass as they are: every piece costs the sink a wake-up.
// Not needed when the renderers apply the volume themselves.
GstPadProbeReturn split_long_buffer(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    constexpr GstClockTime kLongest = 30 * GST_MSECOND, kPiece = 20 * GST_MSECOND;
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!shared_of(data).split_buffers.load(std::memory_order_relaxed) || !buffer ||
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
        shared_of(data).past_volume_end_ns.store(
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

void GstMediaDevice::load_plugins_in_background() {
    std::thread([] {
        ensure_gst_initialised();
        // What every song goes through: the decoder's bins, our output bin, the default output.
        for (const char* name : {"uridecodebin", "decodebin", "typefind", "filesrc", "audioconvert", "audioresample",
                                 "audiopanorama", "volume", "autoaudiosink"})
            warm(name);
        if (GstPlugin* plugin = gst_plugin_load_by_name("typefindfunctions")) gst_object_unref(plugin);
        // The demuxers, parsers and decoders of WAV, MP3, WMA and MIDI, as decodebin chains them.
        for (const char* caps : {"audio/x-wav", "application/x-id3", "audio/mpeg, mpegversion=(int)1, layer=(int)3",
                                 "audio/mpeg, mpegversion=(int)1, layer=(int)3, parsed=(boolean)true", "video/x-ms-asf",
                                 "audio/x-wma, wmaversion=(int)2", "audio/midi", "audio/x-midi-event"}) {
            GList* factories = factories_taking(caps);
            if (factories) warm(GST_ELEMENT_FACTORY(factories->data));
            gst_plugin_feature_list_free(factories);
        }
        // The outputs that autoaudiosink tries first: a sound server's, the sound card's.
        GList* sinks = gst_element_factory_list_get_elements(
            GST_ELEMENT_FACTORY_TYPE_SINK | GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO, GST_RANK_PRIMARY);
        for (GList* l = sinks; l; l = l->next) warm(GST_ELEMENT_FACTORY(l->data));
        gst_plugin_feature_list_free(sinks);
    }).detach();
}

GstMediaDevice::~GstMediaDevice() {
    close();
    drop_pipeline();
    if (position_query_) gst_query_unref(position_query_);
}

bool GstMediaDevice::build_pipeline() {
    if (pipeline_) return true;
    // A new pipeline would wait on an output that hangs as the abandoned one does.
    if (PipelineThread::output_stuck(sink_)) return false;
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
    shared_ = std::make_shared<GstPipelineShared>();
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
    gst_pad_add_probe(convert_sink, GST_PAD_PROBE_TYPE_BUFFER, split_long_buffer, share(shared_), unshare);
    gst_object_unref(convert_sink);
    gst_util_set_object_arg(G_OBJECT(panorama), "method", "simple");
    GstPad* volume_src = gst_element_get_static_pad(volume, "src");
    gst_pad_add_probe(volume_src, GST_PAD_PROBE_TYPE_BUFFER, on_buffer_past_volume, share(shared_), unshare);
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
    if (!position_query_) position_query_ = gst_query_new_position(GST_FORMAT_TIME);
    thread_ = std::make_unique<PipelineThread>(GST_ELEMENT(gst_object_ref_sink(pipeline)), sink_);
    apply_level(out_left_, out_right_);
    return true;
}

// Lets go of the pipeline: its thread releases it, at once or once GStreamer lets go.
void GstMediaDevice::drop_pipeline() {
    release_renderers();
    if (bus_) gst_object_unref(bus_);
    bus_ = nullptr;
    thread_.reset();
    pipeline_ = decoder_ = panorama_ = volume_ = nullptr;
    output_pad_ = nullptr;
    shared_.reset();
}

// A call that did not end in time: the pipeline is left to its thread, and the song has
// ended where it broke, as a stream that breaks does.
void GstMediaDevice::break_off() {
    drop_pipeline();
    failed_ = ended_ = true;
    playing_ = seeking_ = prerolled_ = false;
}

bool GstMediaDevice::on_thread(std::function<bool(GstElement*)> call, Clock::time_point deadline) {
    if (!pipeline_) return false;
    const bool ok = thread_->run(std::move(call), deadline);
    if (thread_->abandoned()) break_off();
    return ok;
}

bool GstMediaDevice::change_state(int state, Clock::time_point deadline) {
    const auto target = static_cast<GstState>(state);
    return on_thread([target](GstElement* p) { return gst_element_set_state(p, target) != GST_STATE_CHANGE_FAILURE; },
                     deadline);
}

bool GstMediaDevice::open(const Text& path) {
    close();
    const std::string name = os_path_from_text(path);
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return false;
    if (!build_pipeline()) return false;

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
    shared_->past_volume_end_ns.store(-1, std::memory_order_relaxed);

    // The sink makes the elements that render as it gets ready; they get the level before
    // their streams start.
    const auto deadline = Clock::now() + kOpenTimeLimit;
    bool ok = change_state(GST_STATE_READY, deadline) && find_renderers();
    if (ok) apply_level(out_left_, out_right_);
    ok = ok && change_state(GST_STATE_PAUSED, deadline) && wait_for_preroll(deadline);
    open_ = true;
    prerolled_ = true;
    preroll_level_ = bin_level_;
    drain_bus();
    if (!ok || failed_ || !pipeline_ || !gst_pad_is_linked(output_pad_)) {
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
        // The streams' levels are read once more as they close: a renderer tells of a
        // mixer's change only as it plays, so one made while paused is not told yet.
        std::vector<GstElement*> streams;
        for (const Renderer& r : renderers_)
            streams.push_back(r.has_volume ? GST_ELEMENT(gst_object_ref(r.element)) : nullptr);
        const auto read_and_release = [streams, shared = shared_](GstElement* p) {
            for (std::size_t i = 0; i < streams.size(); ++i) {
                if (!streams[i]) continue;
                read_stream_level(streams[i], *shared, i);
                gst_object_unref(streams[i]);
            }
            return gst_element_set_state(p, GST_STATE_NULL) != GST_STATE_CHANGE_FAILURE;
        };
        on_thread(read_and_release, Clock::now() + PipelineThread::kReleaseLimit);
        take_mixer_levels();
        drain_bus();  // old messages must not reach the next file
    }
    release_renderers();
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

// The elements that render, once the sink is ready. False when there is no usable
// output: a sink description without a sink, or autoaudiosink left with its fallback.
bool GstMediaDevice::find_renderers() {
    release_renderers();
    GstElement* output = GST_ELEMENT(gst_pad_get_parent(output_pad_));
    const std::vector<GstElement*> sinks = rendering_sinks(output);
    gst_object_unref(output);
    {
        std::lock_guard lock(shared_->mutex);
        shared_->heard.assign(sinks.size(), {});
    }
    if (mixer_.size() < sinks.size()) mixer_.resize(sinks.size());
    bool usable = !sinks.empty();
    for (GstElement* sink : sinks) {
        usable = usable && !is_fallback_sink(sink);
        Renderer renderer{sink, GST_IS_STREAM_VOLUME(sink) != FALSE};
        if (renderer.has_volume) {
            const std::size_t index = renderers_.size();
            int n = 0;
            for (const char* change : {"notify::volume", "notify::mute"})
                renderer.watches[n++] = g_signal_connect_data(sink, change, G_CALLBACK(on_stream_level_changed),
                                                              new StreamWatch{shared_, index}, drop_watch, GConnectFlags(0));
            // Set before the stream exists, the mute it starts with.
            if (const auto mute = mixer_[index].mute) gst_stream_volume_set_mute(GST_STREAM_VOLUME(sink), *mute);
        }
        renderers_.push_back(renderer);
    }
    shared_->split_buffers.store(!renderers_have_volume(), std::memory_order_relaxed);
    return usable;
}

void GstMediaDevice::release_renderers() {
    for (const Renderer& renderer : renderers_) {
        for (gulong watch : renderer.watches)
            if (watch) g_signal_handler_disconnect(renderer.element, watch);
        gst_object_unref(renderer.element);
    }
    renderers_.clear();
}

// pulsesink has a volume of its own, applied by the sound server as it mixes: a change
// is heard at once, not after the sink's buffer.
bool GstMediaDevice::renderers_have_volume() const {
    return !renderers_.empty() &&
           std::all_of(renderers_.begin(), renderers_.end(), [](const Renderer& r) { return r.has_volume; });
}

// A close right after a volume change (the fade at the end of the program) lets the
// last level reach the output first, so that the last step is heard rather than cut.
void GstMediaDevice::wait_until_level_heard() {
    if (!open_ || !playing_ || ended_ || renderers_.empty()) return;
    if (renderers_have_volume()) {
        std::this_thread::sleep_until(level_changed_ + kServerLevelDelay);
        return;
    }
    // Audio that passed our volume before the change is still on its way: wait until the
    // renderer has played it and a little of what followed.
    if (old_level_until_ns_ < 0) return;
    const gint64 until = old_level_until_ns_ + 10 * static_cast<gint64>(GST_MSECOND);
    const auto give_up = Clock::now() + kLevelHeardLimit;
    gint64 ns = -1;
    while (gst_element_query_position(renderers_.front().element, GST_FORMAT_TIME, &ns) && ns < until &&
           Clock::now() < give_up)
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
    if (!bus_) return;
    while (GstMessage* message = gst_bus_pop(bus_)) take(message);
    if (seeking_ && Clock::now() - seek_started_ > kSeekSettleLimit) seeking_ = false;
}

// True once the pipeline has prerolled; false on an error or at the deadline.
bool GstMediaDevice::wait_for_preroll(Clock::time_point deadline) {
    const auto types = static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_EOS);
    while (!failed_) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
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
    const gint64 at = static_cast<gint64>(ms) * GST_MSECOND;
    const auto seek = [at](GstElement* p) {
        const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
        return gst_element_seek_simple(p, GST_FORMAT_TIME, flags, at) != FALSE;
    };
    if (!on_thread(seek, Clock::now() + kCallTimeLimit)) return false;
    ended_ = false;
    seeking_ = true;
    seek_started_ = Clock::now();
    old_level_until_ns_ = -1;  // the flush dropped what was on its way
    last_position_ = ms;
    return true;
}

bool GstMediaDevice::play(int from_ms) {
    if (!open_ || !pipeline_) return false;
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
    if (!change_state(GST_STATE_PLAYING, Clock::now() + kCallTimeLimit)) return false;
    playing_ = true;
    started_ = Clock::now();
    return true;
}

bool GstMediaDevice::pause() {
    if (!open_ || !pipeline_) return false;
    drain_bus();
    last_position_ = position_ms();
    if (!change_state(GST_STATE_PAUSED, Clock::now() + kCallTimeLimit)) return false;
    playing_ = false;
    return true;
}

bool GstMediaDevice::resume() {
    if (!open_ || !pipeline_) return false;
    drain_bus();
    if (!start_playing()) return false;
    prerolled_ = false;
    return true;
}

bool GstMediaDevice::stop() {
    if (!open_ || !pipeline_) return false;
    drain_bus();
    // Paused and settled before the seek back to the start.
    const auto pause = [](GstElement* p) {
        if (gst_element_set_state(p, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) return false;
        gst_element_get_state(p, nullptr, nullptr, kStateTimeLimit);
        return true;
    };
    if (!on_thread(pause, Clock::now() + kCallTimeLimit)) return false;
    playing_ = false;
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
    const bool settling = playing_ && Clock::now() - started_ < kStartSettleTime;
    if (!seeking_ && !settling && !renderers_.empty() && gst_element_query(renderers_.front().element, position_query_))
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
    take_mixer_levels();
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
// A renderer with a volume of its own gets the level times the share its mixer left.
void GstMediaDevice::apply_level(int left, int right) {
    if (left != out_left_ || right != out_right_) {
        level_changed_ = Clock::now();
        old_level_until_ns_ = shared_ ? shared_->past_volume_end_ns.load(std::memory_order_relaxed) : -1;
    }
    out_left_ = left;
    out_right_ = right;
    if (!pipeline_) return;
    const int louder = std::max(left, right);
    float panorama = 0.0f;
    if (louder > 0 && left >= right) panorama = static_cast<float>(right) / left - 1.0f;
    else if (louder > 0) panorama = 1.0f - static_cast<float>(left) / right;
    const double level = louder / 1000.0;
    const bool own_volume = renderers_have_volume();
    bin_level_ = {panorama, own_volume ? 1.0 : level};
    g_object_set(panorama_, "panorama", panorama, nullptr);
    // Both channels at one level: nothing to pan, the buffers pass as they are.
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(panorama_), panorama == 0.0f);
    for (std::size_t i = 0; own_volume && i < renderers_.size(); ++i) {
        const double stream_level = level * mixer_[i].share;
        sent_levels_.push_back(stream_level);
        if (sent_levels_.size() > kSentLevelsKept) sent_levels_.pop_front();
        gst_stream_volume_set_volume(GST_STREAM_VOLUME(renderers_[i].element), GST_STREAM_VOLUME_FORMAT_LINEAR,
                                     stream_level);
    }
    g_object_set(volume_, "volume", bin_level_.volume, nullptr);
}

// Takes what a mixer changed of our streams since the last look. A stream volume that is
// none of those we sent is the user's: kept as a share of the slider's level in effect.
// A mute is always the user's: the device never mutes.
void GstMediaDevice::take_mixer_levels() {
    if (!shared_) return;
    const double slider = std::max(out_left_, out_right_) / 1000.0;
    std::lock_guard lock(shared_->mutex);
    for (std::size_t i = 0; i < shared_->heard.size(); ++i) {
        GstPipelineShared::Heard& heard = shared_->heard[i];
        if (!heard.fresh) continue;
        heard.fresh = false;
        mixer_[i].mute = heard.mute;
        // A level travels as a cube root in 16 bits: it comes back within 1e-4 of itself.
        const bool ours = std::any_of(sent_levels_.begin(), sent_levels_.end(), [&](double sent) {
            return std::abs(sent - heard.volume) <= 1e-3 * std::max(sent, heard.volume);
        });
        if (!ours && slider > 0) mixer_[i].share = heard.volume / slider;
    }
}

}  // namespace mf
