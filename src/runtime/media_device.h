// A media device: one open medium at a time, played, paused, sought and measured in
// milliseconds. The GStreamer backend and the tests' scripted device implement it;
// the player reaches it only through the MediaPlay control (media_play.h).
#pragma once

#include "text/text.h"

namespace mf {

class MediaDevice {
public:
    virtual ~MediaDevice() = default;

    // Closes what was open, then opens the file, stopped at position 0. On failure
    // nothing is open. Returns quickly (waits for the medium with a time limit).
    virtual bool open(const Text& path) = 0;
    virtual void close() = 0;
    virtual bool is_open() const = 0;

    // Plays from `from_ms`, or from the current position when it is -1.
    virtual bool play(int from_ms) = 0;
    virtual bool pause() = 0;
    virtual bool resume() = 0;
    // Stops and goes back to position 0; the medium stays open.
    virtual bool stop() = 0;

    // Milliseconds; -1 when nothing is open or the position cannot be had. Once a
    // medium has played to its end, the position equals length_ms() exactly.
    virtual int position_ms() = 0;
    // Milliseconds; 0 when nothing is open or the length cannot be had.
    virtual int length_ms() = 0;

    // Linear volume per channel in device units, 0 to 1000.
    virtual bool set_volume(int left, int right) = 0;
    // False when nothing is open; then both read 0.
    virtual bool volume(int& left, int& right) = 0;
};

}  // namespace mf
