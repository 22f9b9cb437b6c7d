/*
 * Makes the sound files the tests measure, each on first request, into one folder per build, and
 * offers a per-test scratch folder, a 16-bit WAV reader and a GStreamer length probe. fixture()
 * takes an existing file as it is; otherwise make() first makes every fixture its recipe names,
 * then runs the recipe as a bash script into a temporary file and renames that into place.
 * decoded_ms() decodes into scratch_dir() and reads the result back with read_wav(). Because
 * dependencies are made on demand, fixtures can be requested in any order.
 */
#include "media/fixture_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "support/tone_steps.h"

namespace mf::test {

namespace fs = std::filesystem;

namespace {

// The folder is created once per process, on first use; the function-local static makes that
// one-time setup hold even when several threads call this together.
std::string fixture_dir() {
    static const std::string dir = [] {
        fs::path d = fs::path(MF_FIXTURE_DIR);
        fs::create_directories(d);
        return d.string();
    }();
    return dir;
}

// Shell commands that write the fixture to $OUT (from other fixtures named by $F_<name>).
const std::map<std::string, std::string>& recipes() {
    // Each value runs after `set -e` with OUT set to the temporary path, and must leave its result
    // at exactly $OUT; any helper files it writes beside $OUT are renamed or removed by the recipe
    // itself.
    static const std::map<std::string, std::string> r = {
        {"tone440.wav", "sox -n -r 44100 -c 2 -b 16 \"$OUT\".wav synth 3 sine 440 vol 0.5 && mv \"$OUT\".wav \"$OUT\""},
        {"tone440.mp3", "lame --quiet -b 192 \"$(fixture tone440.wav)\" \"$OUT\""},
        {"tone440.wma", "ffmpeg -v error -y -i \"$(fixture tone440.wav)\" -c:a wmav2 -b:a 128k -f asf \"$OUT\""},
        {"noise.wav", "sox -R -n -r 44100 -c 2 -b 16 \"$OUT\".wav synth 6 whitenoise vol 0.5 && mv \"$OUT\".wav \"$OUT\""},
        {"noise_cbr.mp3", "lame --quiet -b 128 \"$(fixture noise.wav)\" \"$OUT\""},
        {"noise_vbr.mp3", "lame --quiet -V 4 \"$(fixture noise.wav)\" \"$OUT\""},
        {"noise_vbr_bare.mp3", "lame --quiet -V 4 -t \"$(fixture noise.wav)\" \"$OUT\""},
        {"noise_cbr_bare.mp3", "lame --quiet -b 128 -t \"$(fixture noise.wav)\" \"$OUT\""},
        {"noise_ffmpeg.mp3", "ffmpeg -v error -y -i \"$(fixture noise.wav)\" -c:a libmp3lame -b:a 128k -f mp3 \"$OUT\""},
        {"noise_tags.mp3", "lame --quiet -b 128 --add-id3v2 --tt Title --ta Artist \"$(fixture noise.wav)\" \"$OUT\""},
        {"noise_mono22.mp3", "lame --quiet -V 5 -m m --resample 22.05 \"$(fixture noise.wav)\" \"$OUT\""},
        {"noise.wma", "ffmpeg -v error -y -i \"$(fixture noise.wav)\" -c:a wmav2 -b:a 128k -f asf \"$OUT\""},
        {"tone.ogg", "sox -n -r 44100 -c 2 \"$OUT\".ogg synth 2 sine 440 vol 0.5 && mv \"$OUT\".ogg \"$OUT\""},
        {"cut.mp3", "f=\"$(fixture noise_vbr.mp3)\"; head -c $(( $(stat -c %s \"$f\") * 2 / 5 )) \"$f\" > \"$OUT\""},
        // Tags at the end of MP3 files without a header frame, where every byte left
        // at the end would count as sound.
        {"tag_end.mp3",
         "b=\"$(fixture noise_cbr_bare.mp3)\"; cp \"$b\" \"$OUT\".in; head -c 255000 \"$(fixture noise.wav)\" > \"$OUT\".jpg; "
         "eyeD3 --quiet --to-v2.4 -t Title -a Artist --add-image \"$OUT.jpg:FRONT_COVER\" \"$OUT\".in; "
         "tag_to_end \"$OUT\".in \"$OUT\"; rm -f \"$OUT\".in \"$OUT\".jpg"},
        {"tag_end_vbr.mp3",
         "b=\"$(fixture noise_cbr_bare.mp3)\"; t=\"$(fixture tag_end.mp3)\"; "
         "{ cat \"$(fixture noise_vbr_bare.mp3)\"; tail -c $(( $(stat -c %s \"$t\") - $(stat -c %s \"$b\") )) \"$t\"; } > \"$OUT\""},
        {"lyrics3.mp3",
         "b=\"$(fixture noise_cbr_bare.mp3)\"; "
         "lyr=$(for i in $(seq 1 150); do printf '[00:%02d.00]la la la la la\\r\\n' $((i % 60)); done); "
         "body=\"LYRICSBEGININD0000210LYR$(printf %05d ${#lyr})$lyr\"; "
         "{ cat \"$b\"; printf %s \"$body\"; printf '%06dLYRICS200' ${#body}; } > \"$OUT\""},
        {"lyrics3_id3v1.mp3", "cp \"$(fixture lyrics3.mp3)\" \"$OUT\"; id3v2 -1 -t Title -a Artist \"$OUT\""},
        // ReplayGain's APEv2 tag (before ID3v1), then an appended ID3v2; and the same
        // tags the other way round.
        {"ape_id3v1_id3v2.mp3",
         "b=\"$(fixture noise_cbr_bare.mp3)\"; t=\"$(fixture tag_end.mp3)\"; cp \"$b\" \"$OUT\".in; "
         "id3v2 -1 -t Title \"$OUT\".in; mp3gain -q \"$OUT\".in; "
         "{ cat \"$OUT\".in; tail -c $(( $(stat -c %s \"$t\") - $(stat -c %s \"$b\") )) \"$t\"; } > \"$OUT\"; rm \"$OUT\".in"},
        {"id3v2_id3v1_ape.mp3",
         "b=\"$(fixture noise_cbr_bare.mp3)\"; t=\"$(fixture tag_end.mp3)\"; f=\"$(fixture ape_id3v1_id3v2.mp3)\"; "
         "n=$(stat -c %s \"$b\"); v2=$(( $(stat -c %s \"$t\") - n )); ape=$(( $(stat -c %s \"$f\") - n - v2 - 128 )); "
         "{ cat \"$b\"; tail -c $v2 \"$f\"; tail -c $(( v2 + 128 )) \"$f\" | head -c 128; "
         "tail -c $(( v2 + 128 + ape )) \"$f\" | head -c $ape; } > \"$OUT\""},
        {"cut10.wma", "f=\"$(fixture noise.wma)\"; head -c $(( $(stat -c %s \"$f\") / 10 )) \"$f\" > \"$OUT\""},
        {"cut50.wma", "f=\"$(fixture noise.wma)\"; head -c $(( $(stat -c %s \"$f\") / 2 )) \"$f\" > \"$OUT\""},
        // The data object's packet count left 0, as some writers do; then cut where the
        // first packet begins, and to half.
        {"uncounted.wma", "f=\"$(fixture noise.wma)\"; h=$(( $(od -An -tu8 -j16 -N8 \"$f\") )); "
                          "{ head -c $((h + 40)) \"$f\"; head -c 8 /dev/zero; tail -c +$((h + 49)) \"$f\"; } > \"$OUT\""},
        {"uncounted_cut0.wma", "f=\"$(fixture uncounted.wma)\"; h=$(( $(od -An -tu8 -j16 -N8 \"$f\") )); "
                               "head -c $((h + 50)) \"$f\" > \"$OUT\""},
        {"uncounted_cut50.wma", "f=\"$(fixture uncounted.wma)\"; head -c $(( $(stat -c %s \"$f\") / 2 )) \"$f\" > \"$OUT\""},
        {"flac.wma", "ffmpeg -v error -y -i \"$(fixture tone440.wav)\" -c:a flac -f asf \"$OUT\""},
        // A picture stream beside the sound, and one with no sound at all.
        {"video.wma", "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=3 -i \"$(fixture tone440.wav)\" "
                      "-map 0:v -map 1:a -c:v wmv2 -c:a wmav2 -b:a 128k -f asf \"$OUT\""},
        {"video_only.wma", "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=2 -c:v wmv2 -f asf \"$OUT\""},
        {"rf64.wav", "ffmpeg -v error -y -i \"$(fixture noise.wav)\" -rf64 always -f wav \"$OUT\""},
        // Second k sounds at 300 + 100 k Hz: what is heard tells where in the song it is.
        {"steps.wav", std::string("ffmpeg -v error -y -f lavfi -i 'aevalsrc=") + kToneStepsExpression +
                          ":s=44100:d=10' -ac 2 -c:a pcm_s16le -f wav \"$OUT\""},
    };
    return r;
}

// Moves the ID3v2 tag at the front of $1 to the end, as an appended tag with a
// footer, into $2.
constexpr const char* kTagToEnd = R"sh(tag_to_end() {
  local f="$1" out="$2" s flags total
  s=($(od -An -tu1 -j6 -N4 "$f")); flags=$(( $(od -An -tu1 -j5 -N1 "$f") | 16 ))
  total=$(( (s[0] << 21 | s[1] << 14 | s[2] << 7 | s[3]) + 10 ))
  { tail -c +$((total + 1)) "$f"; head -c 5 "$f"; printf "\\$(printf %03o $flags)"; head -c $total "$f" | tail -c +7
    printf 3DI; head -c 5 "$f" | tail -c 2; printf "\\$(printf %03o $flags)"; head -c 10 "$f" | tail -c 4; } > "$out"
}
)sh";

// Returns false when the name has no recipe, when a fixture the recipe needs cannot be made, or
// when the script fails; fixture() then reports the failure.
bool make(const std::string& name, const std::string& path) {
    // The process id keeps two test processes that make the same fixture at once from writing into
    // the same file.
    const std::string temp = path + ".part" + std::to_string(::getpid());
    // The MIDI fixture needs no tools: its bytes come from tempo_change_midi().
    if (name == "tempo.mid") {
        const auto bytes = tempo_change_midi();
        std::ofstream(temp, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
    } else {
        // An unknown name fails before anything is written.
        auto it = recipes().find(name);
        if (it == recipes().end()) return false;
        // Recipes name other fixtures through `fixture`, which must exist first.
        for (const auto& [other, _] : recipes())
            if (it->second.find("fixture " + other) != std::string::npos && fixture(other).empty()) return false;
        const std::string script = temp + ".sh";
        // The script's fixture() only prints a path; the loop above has already made sure that
        // file exists, so a recipe never starts a nested build.
        std::ofstream(script) << "set -e\nfixture() { echo '" << fixture_dir() << "'/\"$1\"; }\n"
                              << kTagToEnd << "OUT='" << temp << "'\n" << it->second << "\n";
        // All output is discarded; with set -e the first failing command makes the status nonzero.
        const int status = std::system(("bash '" + script + "' >/dev/null 2>&1").c_str());
        fs::remove(script);
        if (status != 0) {
            // A half-written result is removed, so the next request starts over instead of finding
            // a broken file.
            fs::remove(temp);
            return false;
        }
    }
    // Tests run in parallel: the first finished copy wins, whole.
    fs::rename(temp, path);
    return true;
}

}  // namespace

// A file left from an earlier run is used as it is. On failure the test is marked failed but keeps
// running, with an empty path.
std::string fixture(const std::string& name) {
    const std::string path = fixture_dir() + "/" + name;
    if (fs::exists(path) || make(name, path)) return path;
    ADD_FAILURE() << "cannot make fixture " << name << " (are sox, lame and ffmpeg installed?)";
    return {};
}

// Named after the process id and the current test, or "x" outside a test; anything left under that
// name is removed first, so the folder starts empty.
std::string scratch_dir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    fs::path dir = fs::temp_directory_path() /
                   ("mf-test-" + std::to_string(::getpid()) + "-" + (info ? info->name() : "x"));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

// Walks the RIFF chunks from byte 12, after the RIFF header and the WAVE id. Yields an empty Pcm
// (rate 0) when the data chunk comes before the format, when samples are not 16-bit, or when no
// data chunk is found.
Pcm read_wav(const std::string& path) {
    Pcm pcm;
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Little-endian readers: bytes 0x44 0xAC read by le16 give 44100.
    auto le16 = [&](std::size_t i) { return b[i] | (b[i + 1] << 8); };
    auto le32 = [&](std::size_t i) { return std::uint32_t(le16(i)) | (std::uint32_t(le16(i + 2)) << 16); };
    std::size_t at = 12;
    int bits = 0;
    while (at + 8 <= b.size()) {
        const std::string id(b.begin() + long(at), b.begin() + long(at) + 4);
        const std::uint32_t size = le32(at + 4);
        // Offsets count from the chunk id: the channel count at 10, the rate at 12, and bits per
        // sample at 22.
        if (id == "fmt ") {
            pcm.channels = le16(at + 10);
            pcm.rate = static_cast<int>(le32(at + 12));
            bits = le16(at + 22);
        } else if (id == "data") {
            if (bits != 16 || pcm.channels == 0) return {};
            pcm.channel.assign(std::size_t(pcm.channels), {});
            const std::size_t frame = 2 * std::size_t(pcm.channels);
            // A capture cut short has no final size in its header: then up to the file's end.
            const std::size_t end = size > 0 && size <= b.size() - at - 8 ? at + 8 + size : b.size();
            // A trailing partial frame is dropped. Dividing by 32768 maps -32768 to -1.0 and 32767
            // to just under 1.0.
            for (std::size_t p = at + 8; p + frame <= end; p += frame)
                for (int c = 0; c < pcm.channels; ++c)
                    pcm.channel[std::size_t(c)].push_back(std::int16_t(le16(p + 2 * std::size_t(c))) / 32768.0);
            return pcm;
        }
        // Chunks are padded to an even length: a 3-byte chunk moves the walk on by 8 + 3 + 1 = 12
        // bytes.
        at += 8 + size + (size & 1);
    }
    return {};
}

// Returns the decoded length in milliseconds, or -1 when the pipeline fails. Afterwards it removes
// the whole scratch folder, so a test must not keep its own files in scratch_dir() across this
// call.
double decoded_ms(const std::string& path) {
    const std::string out = scratch_dir() + "/decoded.wav";
    const std::string command = "gst-launch-1.0 -q filesrc location='" + path +
                                "' ! decodebin ! audioconvert ! audio/x-raw,format=S16LE ! wavenc ! filesink location='" +
                                out + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return -1;
    const Pcm pcm = read_wav(out);
    fs::remove_all(fs::path(out).parent_path());
    // A rate of 0 means read_wav() found no usable data.
    return pcm.rate ? pcm.seconds() * 1000 : -1;
}

std::vector<std::uint8_t> tempo_change_midi() {
    // MIDI variable-length numbers carry 7 bits a byte, high bytes first, with the top bit set on
    // all bytes but the last: 960 becomes 0x87 0x40, and 1800 becomes 0x8E 0x08.
    auto varlen = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
        std::vector<std::uint8_t> rev{std::uint8_t(v & 0x7F)};
        while (v >>= 7) rev.push_back(std::uint8_t((v & 0x7F) | 0x80));
        out.insert(out.end(), rev.rbegin(), rev.rend());
    };
    // Events are copied byte for byte after their delta, so the note track can rely on running
    // status: its first note-off is the bytes 69, 0 under the preceding 0x90, a note-on with
    // velocity 0.
    auto track = [&](std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> events) {
        std::vector<std::uint8_t> body;
        for (auto& [delta, e] : events) {
            varlen(body, delta);
            body.insert(body.end(), e.begin(), e.end());
        }
        // The chunk length is big-endian and counts only the body, not the 8-byte MTrk header.
        std::vector<std::uint8_t> out{'M', 'T', 'r', 'k', std::uint8_t(body.size() >> 24), std::uint8_t(body.size() >> 16),
                                      std::uint8_t(body.size() >> 8), std::uint8_t(body.size())};
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    // 480 ticks per quarter; 120 bpm (0.5 s a quarter) for two quarters, then 240 bpm.
    auto tempo = track({{0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20}},
                        {960, {0xFF, 0x51, 3, 0x03, 0xD0, 0x90}},
                        {0, {0xFF, 0x2F, 0}}});
    // Notes (A4) at ticks 0, 960 (1.0 s), 1920 (1.5 s), each 120 ticks; the end at tick 3840 (2.5 s).
    auto notes = track({{0, {0xC0, 80}},  // a square-wave lead: clear onsets
                        {0, {0x90, 69, 100}}, {120, {69, 0}},
                        {840, {0x90, 69, 100}}, {120, {0x80, 69, 0}},
                        {840, {0x90, 69, 100}}, {120, {0x80, 69, 0}},
                        {1800, {0xFF, 0x2F, 0}}});
    // Header chunk of length 6: format 1, two tracks, and division 0x01E0, which is 480 ticks per
    // quarter.
    std::vector<std::uint8_t> file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xE0};
    file.insert(file.end(), tempo.begin(), tempo.end());
    file.insert(file.end(), notes.begin(), notes.end());
    return file;
}

}  // namespace mf::test
