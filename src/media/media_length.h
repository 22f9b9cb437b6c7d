// Lengths of MP3, WAV, WMA and MIDI files read from their own headers and frames,
// apart from the playback device. All functions are thread-safe and keep no state.
#pragma once

#include <cstdint>
#include <span>

#include "text/text.h"

namespace mf {

// Milliseconds of the file at `path`, whatever its kind (told by its content, not its
// name); 0 when the file is missing, unreadable or of no kind known here.
int media_file_length_ms(const Text& path);

// The same for a regular file of `size` bytes that the caller holds open as `fd` (and
// closes). `head`, when the caller has read them already, are the file's first bytes:
// they are not read again (a reader of the tag at the front can hand the tag on).
int media_length_ms_of_open_file(int fd, std::uint64_t size, std::span<const std::uint8_t> head = {});

namespace media {

using ByteSpan = std::span<const std::uint8_t>;

// Each takes the whole file's bytes and answers 0 when it cannot tell.
int mp3_length_ms(ByteSpan file);
int wav_length_ms(ByteSpan file);
int asf_length_ms(ByteSpan file);
int smf_length_ms(ByteSpan file);

enum class Kind { unknown, mp3, wav, asf, smf };
// The kind of a file from its first bytes.
Kind kind_of(ByteSpan head);

}  // namespace media
}  // namespace mf
