#include "tags/frame_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string_view>
#include <vector>

namespace mf {
namespace {

int naive_first(const std::vector<std::uint8_t>& block, std::string_view id) {
    const auto it = std::search(block.begin(), block.end(), id.begin(), id.end());
    return it == block.end() ? -1 : static_cast<int>(it - block.begin());
}

// The one-pass search against a plain search for each id, with every kind of vector
// instructions the processor runs, on blocks of every length around the scan's 64-byte
// steps, with ids planted across step boundaries, at the very end, cut by the end,
// overlapping and repeated, among bytes that often begin an id.
TEST(FindFirstOccurrences, AgreesWithASearchForEachId) {
    const std::vector<const char*> ids = {"TIT2", "TPE1", "TALB", "TYER", "TRCK", "TCON",
                                          "COMM", "TOPE", "TCOP", "TCOM", "WXXX", "TENC"};
    using namespace std::string_view_literals;
    const std::string_view alphabet = "TCWOPEX2MNI\0\xFF"sv;
    for (VectorWidth width : {VectorWidth::None, VectorWidth::Sse2, VectorWidth::Avx2, VectorWidth::Avx512}) {
        if (!processor_runs(width)) continue;
        SCOPED_TRACE(static_cast<int>(width));
        std::mt19937 rng(7);
        for (int round = 0; round < 3000; ++round) {
            std::vector<std::uint8_t> block(rng() % 400);
            for (auto& b : block)
                b = rng() % 4 ? static_cast<std::uint8_t>(alphabet[rng() % alphabet.size()])
                              : static_cast<std::uint8_t>(rng());
            for (int plant = static_cast<int>(rng() % 6); plant > 0 && !block.empty(); --plant) {
                const std::string_view id = ids[rng() % ids.size()];
                const std::size_t at = rng() % 2 ? (rng() % 7 + 1) * 64 - rng() % 4 : rng() % block.size();
                for (std::size_t k = 0; k < 4 && at + k < block.size(); ++k) block[at + k] = std::uint8_t(id[k]);
            }
            std::vector<const char*> sought(ids.begin(), ids.begin() + 1 + rng() % ids.size());
            if (rng() % 4 == 0) sought.push_back(sought.front());  // an id asked for twice
            std::vector<int> offsets(sought.size(), 99);
            find_first_occurrences(block, sought, offsets, width);
            for (std::size_t k = 0; k < sought.size(); ++k)
                ASSERT_EQ(offsets[k], naive_first(block, sought[k])) << "round " << round << ", id " << sought[k];
        }
    }
}

TEST(FindFirstOccurrences, FindsIdsAfterALongPicture) {
    // The usual tag: text frames, then a picture of random bytes, where the rare ids
    // are looked for to the very end.
    std::mt19937 rng(11);
    std::vector<std::uint8_t> block(200 * 1024);
    for (auto& b : block) b = static_cast<std::uint8_t>(rng());
    const char* const ids[] = {"TIT2", "TOPE", "WXXX"};
    for (const char* id : ids)  // none by chance
        for (int at; (at = naive_first(block, id)) >= 0;) block[static_cast<std::size_t>(at)] = 0;
    std::copy_n("TIT2", 4, block.begin() + 10);
    std::copy_n("WXXX", 4, block.end() - 4);
    int offsets[3];
    find_first_occurrences(block, ids, offsets);
    EXPECT_EQ(offsets[0], 10);
    EXPECT_EQ(offsets[1], -1);
    EXPECT_EQ(offsets[2], static_cast<int>(block.size()) - 4);
}

}  // namespace
}  // namespace mf
