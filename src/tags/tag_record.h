// TagRecord: the fifteen texts that the tag reader fills from one file's tag.
//
// Entries are numbered 0 to 14; 2 to 13 have names, 0, 1 and 14 stay empty. A missing
// entry is the empty text.
#pragma once

#include <array>

#include "text/text.h"

namespace mf {

// ReadId3v1 fills the record through the named accessors, while ReadId3v2 fills it through
// operator[] with the entry numbers in kFrames, so both ways must agree on the same slots.
struct TagRecord {
    static constexpr int kEntries = 15;
    std::array<Text, kEntries> entries;

    // The index goes through at(), so anything outside 0 to 14 throws std::out_of_range instead of
    // reading past the array.
    Text& operator[](int index) { return entries.at(static_cast<std::size_t>(index)); }
    const Text& operator[](int index) const { return entries.at(static_cast<std::size_t>(index)); }

    Text& reserved0() { return entries[0]; }
    Text& reserved1() { return entries[1]; }
    // These fixed indexes must match the entry numbers in kFrames; for example, genre() is 7,
    // which is also kGenreEntry, the entry that ResolveGenre rewrites.
    Text& title() { return entries[2]; }
    Text& artist() { return entries[3]; }
    Text& album() { return entries[4]; }
    Text& track() { return entries[5]; }
    Text& year() { return entries[6]; }
    Text& genre() { return entries[7]; }
    Text& comment() { return entries[8]; }
    Text& composer() { return entries[9]; }
    Text& sourceArtist() { return entries[10]; }
    Text& rightsNotice() { return entries[11]; }
    Text& url() { return entries[12]; }
    Text& encodedBy() { return entries[13]; }
    Text& reserved14() { return entries[14]; }

    const Text& reserved0() const { return entries[0]; }
    const Text& reserved1() const { return entries[1]; }
    const Text& title() const { return entries[2]; }
    const Text& artist() const { return entries[3]; }
    const Text& album() const { return entries[4]; }
    const Text& track() const { return entries[5]; }
    const Text& year() const { return entries[6]; }
    const Text& genre() const { return entries[7]; }
    const Text& comment() const { return entries[8]; }
    const Text& composer() const { return entries[9]; }
    const Text& sourceArtist() const { return entries[10]; }
    const Text& rightsNotice() const { return entries[11]; }
    const Text& url() const { return entries[12]; }
    const Text& encodedBy() const { return entries[13]; }
    const Text& reserved14() const { return entries[14]; }

    // The defaulted comparison checks all fifteen texts in order, so the reserved entries 0, 1 and
    // 14 count as well.
    friend bool operator==(const TagRecord&, const TagRecord&) = default;
};

}  // namespace mf
