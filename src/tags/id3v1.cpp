// The ID3v1 block: the last 128 bytes of a file, beginning with "TAG".
#include "tags/tag_reader.h"
#include "text/text_ops.h"

namespace mf {
namespace {

const Bytes Id3v1Magic = Bytes::of("TAG");
constexpr int kBlockSize = 128;

// The bytes of positions first..last of the block up to their first zero byte.
Text text_field(const Bytes& block, int first, int last) {
    return read_text_from_bytes(middle_of_bytes(block, first, last - first + 1));
}

// The value of the byte at `position` in decimal digits; 0 when the block is shorter.
Text number_field(const Bytes& block, int position) {
    return format_as_text(read_int32_from_bytes(middle_of_bytes(block, position, 1)));
}

}  // namespace

int TagReader::HasId3v1(DataFile& file) {
    if (file.length() < kBlockSize) return 0;
    file.move_position(FileOrigin::End, -kBlockSize);
    tagBytes = file.read_bytes(kBlockSize);
    return left_of_bytes(tagBytes, 3) == Id3v1Magic ? 1 : 0;
}

int TagReader::ReadId3v1(DataFile& file, TagRecord& record) {
    // 1. The block is loaded again.
    if (HasId3v1(file) != 1) return 0;
    // 2.
    record.title() = text_field(tagBytes, 4, 33);
    record.artist() = text_field(tagBytes, 34, 63);
    record.album() = text_field(tagBytes, 64, 93);
    record.year() = text_field(tagBytes, 94, 97);
    // 3. A zero in byte 126 marks the ID3v1.1 track number in byte 127.
    if (read_int32_from_bytes(middle_of_bytes(tagBytes, 126, 1)) == 0) {
        record.comment() = text_field(tagBytes, 98, 125);
        record.track() = number_field(tagBytes, 127);
        if (record.track() == Text("0")) record.track() = Text();
    } else {
        record.comment() = text_field(tagBytes, 98, 127);
        record.track() = Text();
    }
    // 4. The genre number, not its name.
    record.genre() = number_field(tagBytes, 128);
    // 5.
    record.title() = trim_spaces(record.title());
    record.artist() = trim_spaces(record.artist());
    record.album() = trim_spaces(record.album());
    return 1;
}

}  // namespace mf
