#include <utility>

#include "tags/tag_reader.h"

namespace mf {

TagRecord ReadTagsOfFile(const Text& path) {
    // 4. Opened read-only: the reader never writes, and a read-only file gives its tag.
    return ReadTagsOfDataFile(open_data_file(path));
}

TagRecord ReadTagsOfDataFile(DataFile file) {
    TagRecord result = ReadTagsOfOpenFile(file);
    // 6.
    file.close();
    return result;
}

TagRecord ReadTagsOfOpenFile(DataFile& file, Bytes* front) {
    // 1, 2.
    TagReader reader;
    InitTagReader(reader);
    // 3.
    TagRecord fromId3v1, fromId3v2;
    // 5. An ID3v1 block decides alone; the ID3v2 tag is read only without one.
    bool usedId3v1 = reader.HasId3v1(file) == 1;
    bool readId3v2 = false;
    if (usedId3v1)
        reader.ReadId3v1(file, fromId3v1);
    else
        readId3v2 = reader.ReadId3v2(file, fromId3v2);
    // 6. The file stays open for the caller; so may the tag from its start.
    if (front) *front = readId3v2 ? std::move(reader.tagBytes) : Bytes();
    // 7.
    TagRecord result = usedId3v1 ? std::move(fromId3v1) : std::move(fromId3v2);
    // 8.
    reader.Destroy();
    // 9.
    return result;
}

}  // namespace mf
