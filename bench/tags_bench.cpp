// Tag reading speed on a generated corpus of MP3 files, warm cache:
//   ReadTagsOfFile, TagLib (tags only, no audio properties) on the same files, and a
//   floor that opens each file, makes the same reads and closes it, parsing nothing.
// Usage: tags_bench [files (default 1000)] [rounds (default 7)] [only this method, for profiling]
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tags/tag_reader.h"
#include "tags_floor.h"

namespace {

namespace fs = std::filesystem;
using Buffer = std::vector<std::uint8_t>;

// Appends n raw bytes starting at p to the end of b.
void append(Buffer& b, const void* p, std::size_t n) {
    auto* c = static_cast<const std::uint8_t*>(p);
    b.insert(b.end(), c, c + n);
}
void append(Buffer& b, std::string_view s) { append(b, s.data(), s.size()); }

// An ID3v2.3 frame: the four-character id, a 32-bit big-endian content size, two zero flag bytes,
// then the content; 21 bytes of content give size bytes 0 0 0 21.
void append_frame(Buffer& b, const char* id, const Buffer& content) {
    append(b, id, 4);
    auto n = static_cast<std::uint32_t>(content.size());
    std::uint8_t head[6] = {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n), 0, 0};
    append(b, head, 6);
    append(b, content.data(), content.size());
}

// The leading 0 is the ID3v2 text-encoding byte for ISO-8859-1; the text gets no terminating zero.
Buffer latin1(std::string_view s) {
    Buffer b{0};
    append(b, s);
    return b;
}

// UTF-16 with a byte-order mark, as most taggers write non-ASCII text.
Buffer utf16(std::u16string_view s) {
    // Encoding byte 1 means UTF-16 with a byte-order mark; 0xFF 0xFE marks little-endian, matching
    // the low-byte-first order below, and two zero bytes end the text.
    Buffer b{1, 0xFF, 0xFE};
    for (char16_t c : s) b.push_back(std::uint8_t(c & 0xFF)), b.push_back(std::uint8_t(c >> 8));
    b.push_back(0), b.push_back(0);
    return b;
}

// An ID3v2.3 tag of ten text frames, a comment and 1 to 4 KB of padding.
Buffer make_tag(int i, std::mt19937& rng) {
    Buffer body;
    // Files whose i is divisible by 3 get UTF-16 title and artist; the rest stay Latin-1.
    bool chinese = i % 3 == 0;
    std::string n = std::to_string(i);
    append_frame(body, "TIT2", chinese ? utf16(u"\u4E2D\u6587\u6B4C\u66F2") : latin1("Song number " + n));
    append_frame(body, "TPE1", chinese ? utf16(u"\u6B4C\u624B") : latin1("Some Artist " + std::to_string(i % 50)));
    append_frame(body, "TALB", latin1("An Album Title " + std::to_string(i % 90)));
    append_frame(body, "TYER", latin1("2004"));
    append_frame(body, "TRCK", latin1(std::to_string(i % 12 + 1) + "/12"));
    append_frame(body, "TCON", latin1("(" + std::to_string(i % 126) + ")"));
    // Comment content: encoding byte 0, language "eng", an empty description ended by a zero byte,
    // then the text.
    append_frame(body, "COMM", [&] { Buffer c = latin1("eng"); c.push_back(0); append(c, "A comment on the song"); return c; }());
    append_frame(body, "TCOM", latin1("A Composer"));
    append_frame(body, "TENC", latin1("LAME 3.100"));
    append_frame(body, "TSSE", latin1("LAME 32bits version 3.100"));
    // Zero padding of 1,024 to 4,095 bytes, drawn from the shared generator.
    body.resize(body.size() + 1024 + rng() % 3072, 0);
    // Tag header: "ID3", major version 3, revision 0, no flags.
    Buffer tag{'I', 'D', '3', 3, 0, 0};
    auto s = static_cast<std::uint32_t>(body.size());
    // The size is syncsafe, seven bits per byte, and counts the body without this ten-byte header;
    // a 3,000-byte body gives 0, 0, 23, 56, since 23 x 128 + 56 = 3000.
    std::uint8_t size[4] = {std::uint8_t(s >> 21 & 0x7F), std::uint8_t(s >> 14 & 0x7F), std::uint8_t(s >> 7 & 0x7F),
                            std::uint8_t(s & 0x7F)};
    append(tag, size, 4);
    append(tag, body.data(), body.size());
    return tag;
}

// The 128-byte ID3v1 block: "TAG", title from byte 3, artist from 33, year from 93; byte 125 stays
// zero so byte 126 holds the track number, and byte 127 is the genre index.
Buffer make_id3v1(int i) {
    Buffer b(128, 0);
    std::memcpy(b.data(), "TAG", 3);
    std::string title = "Song number " + std::to_string(i);
    std::memcpy(b.data() + 3, title.data(), title.size());
    std::memcpy(b.data() + 33, "Some Artist", 11);
    std::memcpy(b.data() + 93, "2004", 4);
    b[126] = std::uint8_t(i % 12 + 1);
    b[127] = 17;
    return b;
}

// Files of 200 to 400 KB: a tag, random "audio" bytes (each frame begins with an MPEG
// sync word), and on every fourth file an ID3v1 block.
std::vector<std::string> make_corpus(const fs::path& dir, int count) {
    // Fixed seed 1234, so every run makes the same corpus for a given count.
    std::mt19937 rng(1234);
    // 8 MB of random bytes shared by all files; each file copies one slice of it as its audio.
    Buffer pool(8 << 20);
    for (auto& b : pool) b = std::uint8_t(rng());
    // A sync header is planted every 418 bytes, and each file's slice starts on a multiple of 418,
    // so its audio begins with one.
    for (std::size_t k = 0; k + 4 < pool.size(); k += 418) pool[k] = 0xFF, pool[k + 1] = 0xFB, pool[k + 2] = 0x90;
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        Buffer file = make_tag(i, rng);
        std::size_t audio = 200 * 1024 + rng() % (200 * 1024);
        // from + audio stays within the pool, because from is drawn below pool.size() - audio and
        // rounding down only lowers it.
        std::size_t from = (rng() % (pool.size() - audio)) / 418 * 418;
        append(file, pool.data() + from, audio);
        if (i % 4 == 0) {
            Buffer v1 = make_id3v1(i);
            append(file, v1.data(), v1.size());
        }
        std::string path = (dir / ("song" + std::to_string(i) + ".mp3")).string();
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A short write counts as failure just like an error, and the program exits rather than
        // time a partly written corpus.
        if (fd < 0 || ::write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size())) {
            std::perror(path.c_str());
            std::exit(1);
        }
        ::close(fd);
        paths.push_back(path);
    }
    return paths;
}

// Every reader adds to this and main's return value depends on it, so the compiler cannot drop the
// reads as unused.
std::size_t sink = 0;

void read_with_ours(const std::string& path) {
    mf::TagRecord r = mf::ReadTagsOfFile(mf::Text(path));
    sink += static_cast<std::size_t>(r.title().length() + r.artist().length() + r.album().length());
}

void read_with_taglib(const std::string& path) {
    // The false argument tells TagLib not to read audio properties, so only the tags are parsed.
    TagLib::MPEG::File file(path.c_str(), false);
    TagLib::Tag* tag = file.tag();
    if (tag) sink += tag->title().size() + tag->artist().size() + tag->album().size();
}

void read_floor(const std::string& path) { sink += mf::bench::read_tags_floor(path); }

using Reader = void (*)(const std::string&);

double seconds_for(Reader read, const std::vector<std::string>& paths) {
    auto start = std::chrono::steady_clock::now();
    for (const auto& p : paths) read(p);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    // A non-numeric or zero argument makes atoi give 0, which max turns into 1.
    int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;

    // mkdtemp replaces the XXXXXX in place, so pattern then holds the created directory's path,
    // printed below and removed at the end.
    char pattern[] = "/tmp/mf_tags_bench_XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    fs::path dir = pattern;
    auto t0 = std::chrono::steady_clock::now();
    std::vector<std::string> paths = make_corpus(dir, count);
    double made = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::uintmax_t bytes = 0;
    for (const auto& p : paths) bytes += fs::file_size(p);
    std::printf("corpus: %d files, %.1f MB, made in %.2f s (%s)\n", count, double(bytes) / 1e6, made, pattern);

    struct Method { const char* name; Reader read; double best = 1e300; };
    Method methods[] = {{"ReadTagsOfFile", read_with_ours}, {"TagLib", read_with_taglib}, {"floor", read_floor}};
    std::string only = argc > 3 ? argv[3] : "";
    auto runs = [&](const Method& m) { return only.empty() || only == m.name; };
    for (auto& m : methods)
        if (runs(m)) seconds_for(m.read, paths);  // warm the cache and the code
    // Rounds interleave the methods, so each round runs the three readers under the same
    // conditions, and each method keeps its fastest round.
    for (int r = 0; r < rounds; ++r)
        for (auto& m : methods)
            if (runs(m)) m.best = std::min(m.best, seconds_for(m.read, paths));

    std::printf("best of %d rounds, warm cache:\n", rounds);
    for (const auto& m : methods)
        std::printf("  %-15s %10.0f files/s  %7.2f us/file\n", m.name, count / m.best, m.best / count * 1e6);
    double ours = count / methods[0].best, taglib = count / methods[1].best, floor = count / methods[2].best;
    std::printf("ReadTagsOfFile / TagLib: %.2fx (target >= 3x)\n", ours / taglib);
    std::printf("floor / ReadTagsOfFile:  %.2fx (target <= 1.5x)\n", floor / ours);

    // Removes the generated corpus before exiting.
    fs::remove_all(dir);
    return sink == 42 ? 2 : 0;
}
