// The tag reader: reads the ID3v1 block, or else the ID3v2 tag, of one audio file into
// a TagRecord.
//
// TagReader's operations are virtual and declared in the order of their slots in the
// operation table. A reader lives for the reading of one file (ReadTagsOfFile).
#pragma once

#include <array>

#include "tags/data_file.h"
#include "tags/tag_record.h"
#include "text/text.h"

namespace mf {

// The ID3v1 genre list: the names of genres 0 to 125, in the list's own spellings.
const std::array<Text, 126>& id3v1_genre_list();

// A reader's genre table: positions 1 to 126, position k naming genre k - 1. Entries
// refer to the shared constant names of id3v1_genre_list(); an unfilled entry is empty.
class GenreNames {
public:
    static constexpr int kCount = 126;

    // The name at `position`; the empty text when unfilled or outside 1 to 126.
    const Text& at(int position) const;
    // Refers position (1 to 126) to a constant name that outlives every reader.
    void set(int position, const Text& constant_name);
    void clear() { names_.fill(nullptr); }

    friend bool operator==(const GenreNames& a, const GenreNames& b);

private:
    std::array<const Text*, kCount> names_{};
};

class TagReader {
public:
    // A new reader: tagBytes empty, all 126 genre names empty until InitGenreTable.
    TagReader() = default;
    TagReader(const TagReader&) = default;
    TagReader& operator=(const TagReader&) = default;
    ~TagReader() = default;

    virtual void Destroy();
    virtual TagReader Clone() const;
    virtual int ReadId3v1(DataFile& file, TagRecord& record);
    virtual int HasId3v1(DataFile& file);
    virtual bool ReadId3v2(DataFile& file, TagRecord& record);
    virtual bool HasId3v2(DataFile& file);
    virtual int DecodeTagSize(Bytes& sizeBytes);
    virtual Text ReadFrameText(const Text& frameId);
    virtual Text ResolveGenre(Text& genre);
    virtual Bytes ReverseBytes(Bytes& block);
    virtual void InitGenreTable();

    // The tag bytes that the last test or reading loaded.
    Bytes tagBytes;
    GenreNames genreNames;

private:
    // While ReadId3v2 reads its frames: where each of them first occurs in tagBytes,
    // found in one pass instead of one search per frame.
    std::array<int, 12> frameOffsets_{};
    bool framesIndexed_ = false;
};

// Completes a new reader: fills its genre table.
void InitTagReader(TagReader& reader);

// The tags of the file at `path`, opened read-only. Never fails: every entry is empty
// when nothing can be read.
TagRecord ReadTagsOfFile(const Text& path);
// The same reading on a file that the caller opened (or a block in memory).
TagRecord ReadTagsOfDataFile(DataFile file);
// The same reading, the file left open for the caller to go on with. `front`, when
// given, receives the bytes read from the file's start (the ID3v2 tag) when the reading
// loaded them, else it is left empty.
TagRecord ReadTagsOfOpenFile(DataFile& file, Bytes* front = nullptr);

}  // namespace mf
