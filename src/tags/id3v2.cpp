// The ID3v2 tag at the start of a file: the header test, loading the whole tag, and
// the frames found by searching the loaded tag for their ids.
#include <algorithm>
#include <string>
#include <utility>

#include "tags/frame_search.h"
#include "tags/tag_reader.h"
#include "text/encoding.h"
#include "text/text_ops.h"

namespace mf {
namespace {

const Bytes Id3v2Magic = Bytes::of("ID3");
const Bytes BomLittleEndian{0xFF, 0xFE};
const Bytes BomBigEndian{0xFE, 0xFF};
const Bytes ZeroByte{0x00};
const Bytes Utf8Bom{0xEF, 0xBB, 0xBF};
constexpr std::uint8_t Utf16Marker = 0x01;
constexpr std::uint8_t Utf16BigEndianMarker = 0x02;
constexpr std::uint8_t Utf8Marker = 0x03;

struct FrameRow {
    const char* id;
    int entry;
};

// The frames read, in the order of reading, with the record entry each fills.
constexpr FrameRow kFrames[] = {
    {"TIT2", 2}, {"TPE1", 3},  {"TALB", 4},  {"TYER", 6}, {"TRCK", 5},  {"TCON", 7},
    {"COMM", 8}, {"TOPE", 10}, {"TCOP", 11}, {"TCOM", 9}, {"WXXX", 12}, {"TENC", 13},
};
constexpr int kGenreEntry = 7;
constexpr std::array<const char*, std::size(kFrames)> kFrameIds = [] {
    std::array<const char*, std::size(kFrames)> ids{};
    for (std::size_t k = 0; k < ids.size(); ++k) ids[k] = kFrames[k].id;
    return ids;
}();

// The 1-based position of the frame id's first occurrence among the offsets found for
// kFrames; 0 when the id is not one of them.
int indexed_position(const Text& frameId, const std::array<int, std::size(kFrames)>& offsets) {
    for (std::size_t k = 0; k < kFrameIds.size(); ++k)
        if (frameId.view() == kFrameIds[k]) return offsets[k] < 0 ? -1 : offsets[k] + 1;
    return 0;
}

// How the bytes left after the prefix become text.
enum class Decoding { Bytes, Utf16LittleEndian, Utf16BigEndian, Utf8 };

// A synchsafe number (7 bits per byte) from size bytes in little-endian order.
std::int32_t read_synchsafe_from_bytes(const Bytes& little_endian) {
    std::int32_t value = 0;
    for (int k = 4; k >= 1; --k) value = value * 128 + (little_endian.at(k) & 0x7F);
    return value;
}

}  // namespace

bool TagReader::HasId3v2(DataFile& file) {
    // 1.
    if (!file.is_open()) return false;
    // 2.
    file.move_position(FileOrigin::Start, 0);
    if (file.read_bytes(3) != Id3v2Magic) return false;
    // 3. Version, revision, flags and the four size bytes.
    std::uint8_t header[7];
    if (!file.read_data(header, 7)) return false;
    // 4.
    for (int k = 0; k < 3; ++k)
        if (header[k] == 0xFF) return false;
    for (int k = 3; k < 7; ++k)
        if (header[k] >= 0x80) return false;
    return true;
}

bool TagReader::ReadId3v2(DataFile& file, TagRecord& record) {
    // 1.
    if (!HasId3v2(file)) return false;
    // 2.
    file.move_position(FileOrigin::Start, 6);
    Bytes sizeBytes(std::vector<std::uint8_t>(4));
    file.read_data(sizeBytes.data(), 4);
    // 3.
    file.move_position(FileOrigin::Start, 0);
    int n = DecodeTagSize(sizeBytes);
    tagBytes = file.read_bytes(n);
    // 4. Every id's first occurrence is found in one pass over the tag, a picture of
    //    hundreds of kilobytes included, rather than in one search per frame.
    find_first_occurrences(std::span(tagBytes.data(), static_cast<std::size_t>(tagBytes.length())), kFrameIds,
                           frameOffsets_);
    framesIndexed_ = true;
    for (const FrameRow& row : kFrames) {
        record[row.entry] = ReadFrameText(Text(row.id));
        if (row.entry == kGenreEntry && !record[row.entry].empty()) ResolveGenre(record[row.entry]);
    }
    framesIndexed_ = false;
    // 5.
    return true;
}

int TagReader::DecodeTagSize(Bytes& sizeBytes) {
    for (std::uint8_t& b : sizeBytes.vector()) b &= 0x7F;
    return sizeBytes.at(1) * 2097152 + sizeBytes.at(2) * 16384 + sizeBytes.at(3) * 128 + sizeBytes.at(4) + 10;
}

Text TagReader::ReadFrameText(const Text& frameId) {
    // 1. The first occurrence of the id, wherever it lies.
    int p = framesIndexed_ ? indexed_position(frameId, frameOffsets_) : 0;
    if (p == 0) p = search_bytes(tagBytes, to_byte_set(frameId));
    if (p == -1) return {};
    // 2. The size after the id: plain big-endian, synchsafe in a version 2.4 tag.
    Bytes sizeBytes = middle_of_bytes(tagBytes, p + 4, 4);
    ReverseBytes(sizeBytes);
    bool version_4 = tagBytes.at(4) == 4;
    std::int32_t size = version_4 ? read_synchsafe_from_bytes(sizeBytes) : read_int32_from_bytes(sizeBytes);
    // 3. Content: empty for a size of 0 or less, cut at the end of the tag.
    Bytes content = middle_of_bytes(tagBytes, p + 10, size);
    // 4. The prefix, by the first content byte and the id's first letter.
    Text letter = left_of_text(frameId, 1);
    bool decodes = letter == Text("T") || frameId == Text("COMM");
    std::uint8_t encoding = content.at(1);
    Decoding decoding = Decoding::Bytes;
    if (!content.empty() && encoding == Utf16Marker) {
        // 4.1 UTF-16: drop everything up to and including the chosen mark at m.
        int m;
        int h = search_bytes(content, BomLittleEndian);
        if (h != -1) {
            m = search_bytes(content, BomLittleEndian, h + 2);
            if (m == -1) m = search_bytes(content, BomBigEndian);
            if (m == -1) m = h;
        } else {
            m = search_bytes(content, BomBigEndian);
            if (m == -1) m = 2;
        }
        bool big_endian = content.at(m) == 0xFE && content.at(m + 1) == 0xFF;
        content = right_of_bytes(content, content.length() - m - 1);
        if (decodes) decoding = big_endian ? Decoding::Utf16BigEndian : Decoding::Utf16LittleEndian;
    } else if (letter == Text("T")) {
        // 4.2 A text frame: the encoding byte.
        content = replace_bytes_part(content, 1, 1);
        if (encoding == Utf16BigEndianMarker) decoding = Decoding::Utf16BigEndian;
        if (encoding == Utf8Marker) decoding = Decoding::Utf8;
    } else if (letter == Text("W")) {
        // 4.3 The encoding byte and the description with its terminator.
        int z = search_bytes(content, ZeroByte, 2);
        if (z != -1) content = replace_bytes_part(content, 1, z);
    } else {
        // 4.4 The encoding byte, the language and the description with its terminator.
        int z = search_bytes(content, ZeroByte, 5);
        if (z != -1) content = replace_bytes_part(content, 1, z);
        if (decodes && encoding == Utf8Marker) decoding = Decoding::Utf8;
    }
    // 5, 6. Single-byte text is taken as code page 936 with its zero bytes deleted;
    //       Unicode text is decoded and converted, without U+0000 and U+FEFF.
    switch (decoding) {
    case Decoding::Utf16LittleEndian: return text_from_utf16(content.view(), false);
    case Decoding::Utf16BigEndian: return text_from_utf16(content.view(), true);
    case Decoding::Utf8: {
        Bytes utf8 = substitute_bytes(substitute_bytes(content, ZeroByte), Utf8Bom);
        return text_from_utf8(utf8.view());
    }
    case Decoding::Bytes: break;
    }
    return read_text_from_bytes(substitute_bytes(content, ZeroByte));
}

Bytes TagReader::ReverseBytes(Bytes& block) {
    // A block shorter than four bytes (an id in the last bytes of the tag) is
    // reversed as it stands.
    ByteVector& b = block.vector();
    if (b.size() == 4) {
        std::uint8_t first = b[0];
        b[0] = b[3];
        b[3] = first;
        std::swap(b[1], b[2]);
    } else {
        std::reverse(b.begin(), b.end());
    }
    return block;
}

}  // namespace mf
