/*
 * Reads a Standard MIDI File into its header and track chunks. It turns ticks into microseconds
 * through a tempo map built from tempo events in every track. smf_length_ms converts the latest
 * tick any track reaches. smf_single_tempo rewrites the file so that one fixed tempo and division
 * make each tick 100 microseconds, moving every event to the tick matching its original time.
 */
#include "media/smf.h"

#include <algorithm>
#include <cstring>

#include "media/media_length.h"

namespace mf::media {

namespace {

constexpr std::uint32_t kDefaultTempo = 500000;  // microseconds per quarter note
constexpr int kSingleTempoDivision = 5000;       // with the default tempo: 100 us per tick

// The body holds the 0x51 type, a length byte and three bytes of microseconds per quarter note,
// read by be24 at offset 2.
bool is_tempo(const SmfEvent& e) { return e.status == 0xFF && e.body.size() == 5 && e.body[0] == 0x51; }

// Writes 7 bits per byte, most significant group first, setting the top bit on all but the last.
// For example, 200 becomes 0x81 0x48 and 0 becomes a single 0x00.
void put_varlen(std::vector<std::uint8_t>& out, std::uint32_t v) {
    std::uint8_t bytes[5];
    int n = 0;
    do bytes[n++] = v & 0x7F, v >>= 7;
    while (v && n < 5);
    while (n > 0) {
        --n;
        out.push_back(static_cast<std::uint8_t>(bytes[n] | (n > 0 ? 0x80 : 0)));
    }
}

// Appends by growing the vector first: GCC 12 cannot follow vector::insert at end()
// after reserve() and reports writes into a region of size 0.
void put_bytes(std::vector<std::uint8_t>& out, ByteSpan bytes) {
    if (bytes.empty()) return;
    const std::size_t at = out.size();
    out.resize(at + bytes.size());
    std::memcpy(out.data() + at, bytes.data(), bytes.size());
}

void put_be(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    while (bytes-- > 0) out.push_back(static_cast<std::uint8_t>(v >> (8 * bytes)));
}

}  // namespace

bool read_smf(ByteSpan s, SmfHeader& out) {
    if (!matches(s, 0, "MThd", 4)) return false;
    const std::uint32_t header_size = be32(s, 4);
    // matches() already needs at least 8 bytes, so s.size() - 8 cannot wrap.
    if (header_size < 6 || header_size > s.size() - 8) return false;
    out.format = static_cast<int>(be16(s, 8));
    out.division = static_cast<int>(be16(s, 12));
    if (out.division == 0) return false;
    out.tracks.clear();
    std::size_t at = 8 + header_size;
    // Chunks that are not MTrk are skipped by their size. A track cut short is kept as far as it
    // goes and ends the scan.
    while (has(s, at, 8)) {
        const std::size_t size = be32(s, at + 4), body = at + 8;
        const std::size_t present = size < s.size() - body ? size : s.size() - body;
        // The cap keeps the track count within the 16 bits written by smf_single_tempo.
        if (matches(s, at, "MTrk", 4) && out.tracks.size() < 0xFFFF) out.tracks.push_back(s.subspan(body, present));
        if (present < size) break;
        at = body + size;
    }
    return true;
}

TempoMap::TempoMap(const SmfHeader& smf) {
    // The high byte is minus the frame rate. For example, 0xE728 gives 256-231 = 25 fps and 40
    // ticks per frame, which is 1000 ticks/s or 1000 us per tick; 29 fps is taken as 29.97.
    if (smf.division & 0x8000) {  // SMPTE: frames per second and ticks per frame; no tempo
        const int fps = 256 - (smf.division >> 8);
        const double ticks_per_second = (fps == 29 ? 29.97 : fps) * (smf.division & 0xFF);
        changes_.push_back({0, 0.0, ticks_per_second > 0 ? 1e6 / ticks_per_second : 0.0});
        return;
    }
    struct Tempo {
        std::uint64_t tick;
        std::uint32_t us_per_quarter;
    };
    std::vector<Tempo> tempos;
    for (ByteSpan t : smf.tracks)
        walk_track(t, [&](const SmfEvent& e) {
            if (is_tempo(e)) tempos.push_back({e.tick, be24(e.body, 2)});
        });
    std::stable_sort(tempos.begin(), tempos.end(), [](const Tempo& a, const Tempo& b) { return a.tick < b.tick; });
    const double division = smf.division;
    // Before any tempo event the default applies. For example, a division of 480 gives 500000/480
    // ≈ 1041.7 us per tick.
    changes_.push_back({0, 0.0, kDefaultTempo / division});
    for (const Tempo& t : tempos) {
        Change& last = changes_.back();
        // The time of the change is measured at the previous rate.
        const double us = last.us_at_tick + static_cast<double>(t.tick - last.tick) * last.us_per_tick;
        // Replacing the rate on a repeated tick keeps the ticks in changes_ strictly increasing,
        // as upper_bound needs.
        if (t.tick == last.tick) last.us_per_tick = t.us_per_quarter / division;
        else changes_.push_back({t.tick, us, t.us_per_quarter / division});
    }
}

double TempoMap::microseconds_at(std::uint64_t tick) const {
    // changes_ always starts with a change at tick 0, so after - 1 is always a valid entry.
    auto after = std::upper_bound(changes_.begin(), changes_.end(), tick,
                                  [](std::uint64_t t, const Change& c) { return t < c.tick; });
    const Change& c = *(after - 1);
    return c.us_at_tick + static_cast<double>(tick - c.tick) * c.us_per_tick;
}

int smf_length_ms(ByteSpan file) {
    SmfHeader smf;
    // Format 2 holds independent sequences, so it has no single length. Tracks of formats 0 and 1
    // play together, so the latest end counts.
    if (!read_smf(file, smf) || smf.format > 1) return 0;
    std::uint64_t end = 0;
    for (ByteSpan t : smf.tracks) end = std::max(end, walk_track(t, [](const SmfEvent&) {}));
    return rounded_ms(TempoMap(smf).microseconds_at(end), 1e6L);
}

std::vector<std::uint8_t> smf_single_tempo(ByteSpan file) {
    SmfHeader smf;
    if (!read_smf(file, smf) || smf.format > 1) return {};
    const TempoMap tempo(smf);
    auto new_tick = [&](std::uint64_t tick) {
        // With a division of 5000 and 500000 us per quarter, one tick is 100 us, so the new tick
        // is the time / 100, rounded.
        return static_cast<std::uint64_t>(tempo.microseconds_at(tick) / 100.0 + 0.5);
    };
    std::vector<std::uint8_t> out;
    out.reserve(file.size() + 32);
    const std::uint8_t header[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    put_bytes(out, header);
    put_be(out, static_cast<std::uint32_t>(smf.format), 2);
    put_be(out, static_cast<std::uint32_t>(smf.tracks.size()), 2);
    put_be(out, kSingleTempoDivision, 2);
    for (std::size_t i = 0; i < smf.tracks.size(); ++i) {
        const std::uint8_t track_header[] = {'M', 'T', 'r', 'k', 0, 0, 0, 0};
        put_bytes(out, track_header);
        const std::size_t start = out.size();
        std::uint64_t written = 0;
        auto put_event = [&](std::uint64_t tick, std::uint8_t status, ByteSpan body) {
            // The delta is clamped to 0x0FFFFFFF, the largest value four varlen bytes hold.
            const std::uint64_t delta = std::min<std::uint64_t>(tick - written, 0x0FFFFFFF);
            written += delta;
            put_varlen(out, static_cast<std::uint32_t>(delta));
            out.push_back(status);
            put_bytes(out, body);
        };
        if (i == 0) {
            const std::uint8_t tempo_body[] = {0x51, 3, kDefaultTempo >> 16, (kDefaultTempo >> 8) & 0xFF,
                                               kDefaultTempo & 0xFF};
            put_event(0, 0xFF, tempo_body);
        }
        const std::uint64_t end = walk_track(smf.tracks[i], [&](const SmfEvent& e) {
            const bool end_of_track = e.status == 0xFF && !e.body.empty() && e.body[0] == 0x2F;
            // Old tempo events are dropped in favour of the single one above, and end-of-track
            // events are dropped because one is written after the walk.
            if (!is_tempo(e) && !end_of_track) put_event(new_tick(e.tick), e.status, e.body);
        });
        const std::uint8_t end_body[] = {0x2F, 0};
        // The max keeps the final delta from going negative.
        put_event(std::max(new_tick(end), written), 0xFF, end_body);
        const std::size_t size = out.size() - start;
        for (int b = 0; b < 4; ++b) out[start - 4 + b] = static_cast<std::uint8_t>(size >> (24 - 8 * b));
    }
    return out;
}

}  // namespace mf::media
