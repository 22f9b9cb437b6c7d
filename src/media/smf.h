// Standard MIDI files: the tracks' events, the tempo map, the length, and a copy of
// the file that plays at one tempo (for players that ignore tempo changes).
#pragma once

#include <cstdint>
#include <vector>

#include "media/bytes_in.h"

namespace mf::media {

struct SmfHeader {
    int format = 0;
    int division = 0;  // ticks per quarter note, or SMPTE frames and ticks when negative in bit 15
    std::vector<ByteSpan> tracks;
};

// The header and every MTrk chunk (a chunk running past the end is cut to it);
// false when the bytes are no MIDI file.
bool read_smf(ByteSpan file, SmfHeader& out);

struct SmfEvent {
    std::uint64_t tick = 0;  // from the track's start
    std::uint8_t status = 0;
    ByteSpan body;  // after the status byte: data bytes; for meta events type, length, data
};

// Calls `on_event` for each event of the track, in order, up to its end-of-track
// event (included) or the first byte that makes no sense. Returns the last tick.
template <class OnEvent>
std::uint64_t walk_track(ByteSpan t, OnEvent&& on_event);

// Microseconds at a tick, from the tempo changes of all tracks.
class TempoMap {
public:
    explicit TempoMap(const SmfHeader& smf);
    double microseconds_at(std::uint64_t tick) const;

private:
    struct Change {
        std::uint64_t tick;
        double us_at_tick;
        double us_per_tick;
    };
    std::vector<Change> changes_;
};

// The same music at one tempo: ticks of 100 microseconds. Empty when the bytes are
// no MIDI file of format 0 or 1.
std::vector<std::uint8_t> smf_single_tempo(ByteSpan file);

// ---- implementation of walk_track ----

// A variable-length number at `at` (at most four bytes); false when cut or too long.
inline bool read_varlen(ByteSpan t, std::size_t& at, std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= t.size()) return false;
        const std::uint8_t b = t[at++];
        value = (value << 7) | (b & 0x7Fu);
        if (!(b & 0x80)) return true;
    }
    return false;
}

template <class OnEvent>
std::uint64_t walk_track(ByteSpan t, OnEvent&& on_event) {
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    std::size_t at = 0;
    while (at < t.size()) {
        std::uint32_t delta = 0;
        if (!read_varlen(t, at, delta) || at >= t.size()) break;
        std::uint8_t status = t[at];
        if (status & 0x80) ++at;
        else if (running) status = running;
        else break;
        const std::size_t start = at;
        if (status == 0xFF || status == 0xF0 || status == 0xF7) {
            if (status == 0xFF) ++at;  // meta type
            std::uint32_t length = 0;
            if (!read_varlen(t, at, length) || length > t.size() - at) break;
            at += length;
        } else if (status >= 0xF0) {
            break;  // system messages other than sysex do not belong in files
        } else {
            running = status;
            at += (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
            if (at > t.size()) break;
        }
        tick += delta;
        on_event(SmfEvent{tick, status, t.subspan(start, at - start)});
        if (status == 0xFF && t[start] == 0x2F) break;
    }
    return tick;
}

}  // namespace mf::media
