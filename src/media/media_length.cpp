#include "media/media_length.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "media/byte_source.h"
#include "text/encoding.h"

namespace mf {

namespace media {

Kind kind_of(ByteSpan head) {
    // RF64 is WAV with 64-bit sizes. BW64, its broadcast twin, is no kind of ours: the
    // device's decoders do not open it, so it measures 0 like any file they cannot play.
    if ((matches(head, 0, "RIFF", 4) || matches(head, 0, "RF64", 4)) && matches(head, 8, "WAVE", 4))
        return Kind::wav;
    if (matches(head, 0, "BW64", 4)) return Kind::unknown;
    if (matches(head, 0, "MThd", 4)) return Kind::smf;
    if (matches(head, 0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11", 8)) return Kind::asf;
    return Kind::mp3;  // MP3 has no signature of its own: its reader looks for frames
}

namespace {

constexpr std::size_t kLargestMidiFile = 16 * 1024 * 1024;

int length_of(ByteSource& file) {
    switch (kind_of(file.read(0, 16))) {
        case Kind::wav: return wav_length_ms(file);
        case Kind::asf: return asf_length_ms(file);
        case Kind::mp3: return mp3_length_ms(file);
        case Kind::smf: return file.size() <= kLargestMidiFile ? smf_length_ms(file.read(0, file.size())) : 0;
        case Kind::unknown: break;
    }
    return 0;
}

}  // namespace
}  // namespace media

int media_file_length_ms(const Text& path) {
    const std::string name = os_path_from_text(path);
    // Non-blocking: a FIFO or a device named like a song must not hold the caller (the
    // loader, or the window thread for a drop); only regular files are read.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return 0;
    struct stat st {};
    int ms = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        media::ByteSource file(fd, static_cast<std::size_t>(st.st_size));
        ms = media::length_of(file);
    }
    ::close(fd);
    return ms;
}

int media_length_ms_of_open_file(int fd, std::uint64_t size, std::span<const std::uint8_t> head) {
    if (fd < 0 || size == 0) return 0;
    media::ByteSource file(fd, static_cast<std::size_t>(size), head);
    return media::length_of(file);
}

}  // namespace mf
