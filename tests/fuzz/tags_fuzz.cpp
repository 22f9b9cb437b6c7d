// The tag reader on a file made of the fuzzer's bytes.
#include <cstddef>
#include <cstdint>

#include "tags/tag_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mf::TagRecord record = mf::ReadTagsOfDataFile(mf::data_file_in_memory(mf::Bytes(data, size)));
    // Every entry must be a whole text: touch each byte.
    std::size_t sum = 0;
    for (const mf::Text& t : record.entries)
        for (char c : t.view()) sum += static_cast<unsigned char>(c);
    return sum == 0xFFFFFFFF ? 1 : 0;
}
