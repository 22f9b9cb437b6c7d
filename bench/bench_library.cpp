/*
 * Builds, once, a folder of 1000 tagged MP3 files and a second folder that names each of them ten
 * times through hard links. make_library encodes a pink-noise source with lame and ffmpeg and
 * draws covers with convert. It splits each encoder's output into its Xing/Info frame and its
 * audio frames. Then it writes each song as an ID3v2 tag, a run of whole frames behind a patched
 * Xing/Info frame, and, for two files in five, an ID3v1 block. A stamp written last marks a
 * finished library; bench_library builds when the stamp is missing, then lists both folders.
 */
#include "bench_library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>
#include <thread>

#include "media/mp3_frames.h"
#include "text/encoding.h"

namespace mf::bench {

namespace fs = std::filesystem;

namespace {

// lib1000 holds kFiles files, each hard-linked kLinks times into lib10000, giving 1000 × 10 =
// 10000 names that share 1000 files' data.
constexpr int kFiles = 1000;
constexpr int kLinks = 10;
// Made last: a folder without it is remade. Change the name when the recipe changes.
constexpr const char* kStamp = "complete-2";

using Buffer = std::vector<std::uint8_t>;

void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// A failed open or fstat ends the process. A read that returns 0 or an error stops early, and the
// buffer is cut to the bytes actually read.
Buffer read_all(const std::string& path) {
    Buffer out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    out.resize(done);
    ::close(fd);
    return out;
}

void write_all(const std::string& path, const Buffer& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A single write call must take every byte; a short write counts as a failure and ends the
    // process.
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ::close(fd);
}

void append(Buffer& to, const void* p, std::size_t n) {
    const auto* c = static_cast<const std::uint8_t*>(p);
    to.insert(to.end(), c, c + n);
}
void append(Buffer& to, std::string_view s) { append(to, s.data(), s.size()); }
void append(Buffer& to, const Buffer& b) { append(to, b.data(), b.size()); }

void put_be32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = std::uint8_t(v >> (24 - 8 * i));
}
// Stores seven bits per byte with bit 7 clear, as ID3v2 sizes are kept; for example, 1000 gives 00
// 00 07 68.
void put_synchsafe(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = std::uint8_t(v >> (21 - 7 * i) & 0x7F);
}

// ---- the encoded streams ----------------------------------------------------------

struct Stream {
    Buffer header;  // the information frame (Xing/Info); empty for a kind without one
    std::size_t counts_at = 0;  // where its frame and byte counts lie in it
    Buffer frames;  // the audio frames
    // Holds one entry per audio frame plus the total size, so frame k spans offsets[k] to
    // offsets[k+1].
    std::vector<std::size_t> offsets;  // where each audio frame begins, then the end
};

// An encoder's output split into its information frame and its audio frames.
Stream split(const Buffer& file) {
    std::size_t at = 0, end = file.size();
    // Skips an ID3v2 tag: 10 header bytes plus the synchsafe size held in bytes 6 to 9.
    if (end >= 10 && std::memcmp(file.data(), "ID3", 3) == 0)
        at = 10 + ((file[6] & 0x7Fu) << 21 | (file[7] & 0x7Fu) << 14 | (file[8] & 0x7Fu) << 7 | (file[9] & 0x7Fu));
    // A trailing 128-byte block that starts with TAG is an ID3v1 tag and is left out.
    if (end >= 128 && std::memcmp(file.data() + end - 128, "TAG", 3) == 0) end -= 128;
    const media::ByteSpan s(file.data(), end);
    Stream out;
    for (bool first = true; at < end; first = false) {
        const auto h = media::frame_header_at(s, at);
        // Stops at the first position without a valid frame header, or where a frame would run
        // past the end.
        if (!h || h->size > end - at) break;
        // The Xing/Info name follows the 4-byte header and the side information: 32 or 17 bytes
        // for stereo or mono when version is 1, else 17 or 9.
        const std::size_t x = at + 4 + (h->version == 1 ? (h->mono ? 17 : 32) : (h->mono ? 9 : 17));
        if (first && (std::memcmp(s.data() + x, "Xing", 4) == 0 || std::memcmp(s.data() + x, "Info", 4) == 0)) {
            append(out.header, s.data() + at, h->size);
            // Only the first frame is checked. counts_at lies 8 bytes past the tag's name;
            // make_file writes the frame count there and the byte count 4 bytes later.
            out.counts_at = x - at + 8;
        } else {
            out.offsets.push_back(out.frames.size());
            append(out.frames, s.data() + at, h->size);
        }
        at += h->size;
    }
    out.offsets.push_back(out.frames.size());
    return out;
}

// ---- tags -------------------------------------------------------------------------

enum class Encoding { Utf16, Latin1, Utf8 };  // ID3v2.3, ID3v2.3, ID3v2.4

std::u32string code_points(std::string_view utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the sequence length, and the mask keeps its payload bits. For
        // example, 好 (E5 A5 BD) gives 5, then 0x165, then U+597D.
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n && i + std::size_t(k) < utf8.size(); ++k) cp = cp << 6 | (utf8[i + std::size_t(k)] & 0x3F);
        out += cp;
        i += std::size_t(n);
    }
    return out;
}

// The text of a frame after its encoding byte, without a terminator: code page 936
// bytes in Latin-1 frames (as Chinese taggers wrote them), else Unicode.
Buffer encoded(std::string_view utf8, Encoding e) {
    Buffer out;
    if (e == Encoding::Utf8) {
        append(out, utf8);
    } else if (e == Encoding::Latin1) {
        append(out, text_from_utf8(utf8).view());
    } else {
        out = {0xFF, 0xFE};
        // Each code point goes out as two little-endian bytes after the FF FE byte order mark.
        for (char32_t c : code_points(utf8)) out.push_back(std::uint8_t(c & 0xFF)), out.push_back(std::uint8_t(c >> 8));
    }
    return out;
}

// ID3v2 text encoding numbers are 0 for Latin-1, 1 for UTF-16 with a byte order mark and 3 for
// UTF-8. UTF-16 strings end in two zero bytes.
std::uint8_t encoding_byte(Encoding e) { return e == Encoding::Utf16 ? 1 : e == Encoding::Utf8 ? 3 : 0; }
Buffer terminator(Encoding e) { return e == Encoding::Utf16 ? Buffer{0, 0} : Buffer{0}; }

// Frames collect in body_ in call order; finish then pads the body and puts the 10-byte tag header
// in front.
class TagWriter {
public:
    explicit TagWriter(Encoding e) : e_(e) {}
    void text(const char* id, std::string_view utf8) {
        Buffer c{encoding_byte(e_)};
        append(c, encoded(utf8, e_));
        frame(id, c);
    }
    void comment(std::string_view utf8) {
        Buffer c{encoding_byte(e_)};
        append(c, "eng");
        if (e_ == Encoding::Utf16) append(c, Buffer{0xFF, 0xFE});
        append(c, terminator(e_));
        append(c, encoded(utf8, e_));
        frame("COMM", c);
    }
    void picture(const Buffer& jpeg) {
        Buffer c{encoding_byte(e_)};
        // APIC content is the encoding, the MIME type ending in 0, the picture type, an empty
        // description and then the JPEG bytes.
        append(c, "image/jpeg");
        c.push_back(0);
        c.push_back(3);  // front cover
        if (e_ == Encoding::Utf16) append(c, Buffer{0xFF, 0xFE});
        append(c, terminator(e_));
        append(c, jpeg);
        frame("APIC", c);
    }
    Buffer finish(std::size_t padding) {
        body_.resize(body_.size() + padding, 0);
        // Major version 4 for UTF-8 tags, else 3, with revision and flags 0. The size counts the
        // body and padding but not these 10 bytes.
        Buffer tag{'I', 'D', '3', std::uint8_t(e_ == Encoding::Utf8 ? 4 : 3), 0, 0, 0, 0, 0, 0};
        put_synchsafe(tag.data() + 6, static_cast<std::uint32_t>(body_.size()));
        append(tag, body_);
        return tag;
    }

private:
    void frame(const char* id, const Buffer& content) {
        std::uint8_t head[10] = {};
        std::memcpy(head, id, 4);
        const auto n = static_cast<std::uint32_t>(content.size());
        // ID3v2.4 frame sizes are synchsafe and ID3v2.3 ones plain big-endian; the two flag bytes
        // stay 0.
        if (e_ == Encoding::Utf8)
            put_synchsafe(head + 4, n);
        else
            put_be32(head + 4, n);
        append(body_, head, 10);
        append(body_, content);
    }
    Encoding e_;
    Buffer body_;
};

Buffer id3v1_block(std::string_view title, std::string_view artist, std::string_view album, int year, int track,
                   int genre) {
    // Fixed ID3v1.1 layout: title, artist and album of 30 bytes at 3, 33 and 63; year of 4 at 93;
    // comment of 28 at 97; a zero at 125; then track and genre.
    Buffer b(128, 0);
    std::memcpy(b.data(), "TAG", 3);
    auto field = [&](std::size_t at, std::string_view utf8, std::size_t n) {
        const Text t = text_from_utf8(utf8);
        // Text longer than its field is cut to n bytes; shorter text leaves the zeros in place.
        std::memcpy(b.data() + at, t.view().data(), std::min(n, t.view().size()));
    };
    field(3, title, 30);
    field(33, artist, 30);
    field(63, album, 30);
    field(93, std::to_string(year), 4);
    field(97, "Ripped with care", 28);
    b[126] = std::uint8_t(track);
    b[127] = std::uint8_t(genre);
    return b;
}

struct Song {
    std::string name, title, artist, album;
    int year, track, genre;
};

Song song(int i) {
    static const char* const cn_artists[] = {"周杰伦", "王菲", "陈奕迅", "邓紫棋", "林俊杰", "孙燕姿"};
    static const char* const cn_words[] = {"夜空中最亮的星", "后来", "晴天", "光年之外", "童话", "十年", "小幸运"};
    static const char* const artists[] = {"The Weathermen", "Anna Berg", "Los Caminos", "Night Trains", "Kofi Mensah"};
    // Songs with i % 3 == 1 are Chinese. The four-digit number keeps names distinct for i below
    // 10000, and non-Chinese songs with i % 10 == 5, such as song 5, end in .MP3.
    const bool chinese = i % 3 == 1;
    char num[8];
    std::snprintf(num, sizeof num, "%04d", i);
    Song s;
    s.year = 1985 + i % 38;
    s.track = i % 12 + 1;
    s.genre = i % 126;
    if (chinese) {
        s.title = std::string("第") + num + "首 " + cn_words[i % 7];
        s.artist = cn_artists[i % 6];
        s.album = std::string("专辑 ") + std::to_string(i % 90) + " 精选集";
        s.name = std::string("歌曲") + num + " " + cn_words[i % 7] + ".mp3";
    } else {
        s.title = std::string("Song Number ") + num + " (Live)";
        s.artist = artists[i % 5];
        s.album = "An Album Title " + std::to_string(i % 90);
        s.name = s.artist + " - " + s.title + (i % 10 == 5 ? ".MP3" : ".mp3");
    }
    return s;
}

Buffer make_file(int i, const std::vector<Stream>& streams, const std::vector<Buffer>& jpegs, std::mt19937& rng) {
    const Song s = song(i);
    // Picks the stream by i % 4, in the order make_library loads them, and the encoding by i / 4 %
    // 3 in enum order. Files 0 to 3 are UTF-16, 4 to 7 Latin-1 and 8 to 11 UTF-8, and then the
    // cycle repeats.
    const Stream& stream = streams[std::size_t(i % 4)];
    const auto e = static_cast<Encoding>(i / 4 % 3);
    TagWriter tag(e);
    tag.text("TIT2", s.title);
    tag.text("TPE1", s.artist);
    tag.text("TALB", s.album);
    tag.text(e == Encoding::Utf8 ? "TDRC" : "TYER", std::to_string(s.year));
    tag.text("TRCK", std::to_string(s.track) + "/12");
    tag.text("TCON", i % 2 ? "(" + std::to_string(s.genre) + ")" : std::string("Pop"));
    tag.comment(i % 3 == 1 ? "好听" : "A comment on the song");
    if (i % 2) tag.text("TCOM", i % 3 == 1 ? "作曲家" : "A Composer");
    if (i % 3 == 0) tag.text("TENC", "iTunes 12.9");
    tag.text("TSSE", "LAME 3.100");
    if (i % 5 != 4) {
        // Four files in five get a cover: a copy of one of the eight with 8 random bytes changed
        // between offset 2048 and 2048 short of the end, so each cover must exceed 4096 bytes.
        Buffer jpeg = jpegs[std::size_t(i) % jpegs.size()];
        for (int k = 0; k < 8; ++k) jpeg[2048 + rng() % (jpeg.size() - 4096)] = std::uint8_t(rng());
        tag.picture(jpeg);
    }
    Buffer file = tag.finish(1024 + rng() % 3072);

    const bool with_id3v1 = i % 5 < 2;
    const std::size_t size = 3'200'000 + rng() % 1'700'000;
    // audio is the byte count left for frames, at least 1. For example, a size of 4000000 with a
    // 5000-byte tag, a 400-byte header and no ID3v1 leaves 3994600.
    const std::size_t audio = size - std::min(size - 1, file.size() + stream.header.size() + (with_id3v1 ? 128 : 0));
    // A run of whole frames of about that many bytes, from a random place in the stream.
    const auto& at = stream.offsets;
    const std::size_t total = at.back();
    const std::size_t latest = audio < total ? total - audio : 0;
    // upper_bound minus one gives the frame that holds the random offset, so the run starts on a
    // frame boundary. When the stream is shorter than audio, latest is 0 and the run starts at
    // frame 0.
    std::size_t first = std::size_t(std::upper_bound(at.begin(), at.end(), rng() % (latest + 1)) - at.begin()) - 1;
    std::size_t last = first;
    while (last + 1 < at.size() && at[last + 1] - at[first] <= audio) ++last;
    if (!stream.header.empty()) {
        Buffer header = stream.header;
        // The copied Xing/Info frame is patched with the run's frame count and with a byte count
        // that includes the header frame itself.
        put_be32(header.data() + stream.counts_at, static_cast<std::uint32_t>(last - first));
        put_be32(header.data() + stream.counts_at + 4, static_cast<std::uint32_t>(header.size() + at[last] - at[first]));
        append(file, header);
    }
    append(file, stream.frames.data() + at[first], at[last] - at[first]);
    if (with_id3v1) append(file, id3v1_block(s.title, s.artist, s.album, s.year, s.track, s.genre));
    return file;
}

std::vector<std::string> list_folder(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().string());
    return out;
}

void make_library(const std::string& dir) {
    const auto t0 = std::chrono::steady_clock::now();
    fs::remove_all(dir);
    fs::create_directories(dir + "/work");
    const std::string work = dir + "/work/";
    std::fprintf(stderr, "making the benchmark library in %s (once)...\n", dir.c_str());
    run("sox -R -n -r 44100 -c 2 -b 16 '" + work + "source.wav' synth 360 pinknoise vol 0.3 tremolo 0.3 70");
    const std::string src = "'" + work + "source.wav'";
    std::vector<std::string> commands = {
        "lame --quiet -b 128 " + src + " '" + work + "cbr_info.mp3'",
        "lame --quiet -V 2 " + src + " '" + work + "vbr_xing.mp3'",
        "ffmpeg -v error -y -i " + src + " -c:a libmp3lame -b:a 192k '" + work + "ffmpeg.mp3'",
        "lame --quiet -b 160 -t " + src + " '" + work + "cbr_bare.mp3'",
    };
    for (int k = 0; k < 8; ++k)
        commands.push_back("convert -seed " + std::to_string(k + 1) + " -size 760x760 plasma:fractal -quality 90 '" +
                           work + "cover" + std::to_string(k) + ".jpg'");
    std::vector<std::thread> jobs;
    // Encoders and covers run in parallel threads; any failing command ends the whole process
    // through run.
    for (const auto& c : commands) jobs.emplace_back([c] { run(c); });
    for (auto& j : jobs) j.join();

    std::vector<Stream> streams;
    for (const char* name : {"cbr_info", "vbr_xing", "ffmpeg", "cbr_bare"})
        streams.push_back(split(read_all(work + name + ".mp3")));
    std::vector<Buffer> jpegs;
    for (int k = 0; k < 8; ++k) jpegs.push_back(read_all(work + "cover" + std::to_string(k) + ".jpg"));

    const std::string many = dir + "/lib10000/";
    fs::create_directories(dir + "/lib1000");
    fs::create_directories(many);
    // A fixed seed and a fixed order of draws make the random choices repeat from build to build.
    std::mt19937 rng(20261214);
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = song(i).name;
        const std::string path = dir + "/lib1000/" + name;
        write_all(path, make_file(i, streams, jpegs, rng));
        // The k- prefix keeps the ten link names of each file distinct within one folder.
        for (int k = 0; k < kLinks; ++k) fs::create_hard_link(path, many + std::to_string(k) + "-" + name);
    }
    fs::remove_all(dir + "/work");
    // Written pages must reach the disk before they can be dropped for a cold run.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) ::syncfs(fd), ::close(fd);
    // The stamp is written only after every file and the sync, so its presence means a complete
    // library.
    write_all(dir + "/" + kStamp, {});
    std::fprintf(stderr, "made in %.1f s\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}

}  // namespace

Library bench_library() {
    const std::string dir = MF_BENCH_LIBRARY_DIR;
    if (!fs::exists(dir + "/" + kStamp)) make_library(dir);
    Library lib;
    lib.folder_1000 = dir + "/lib1000";
    lib.folder_10000 = dir + "/lib10000";
    lib.files_1000 = list_folder(lib.folder_1000);
    lib.files_10000 = list_folder(lib.folder_10000);
    return lib;
}

// Asks the kernel to drop the file's cached pages (a length of 0 means up to the end of the file);
// a file that cannot be opened is skipped.
void drop_cached_pages(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

}  // namespace mf::bench
