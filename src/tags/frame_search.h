// Where frame ids first occur in a loaded tag, all of them found in one pass.
#pragma once

#include <cstdint>
#include <span>

namespace mf {

// The 0-based offset of the first occurrence of each four-byte id in `block`, or -1
// where it does not occur, written to offsets[k] for ids[k]. At most 16 ids; the
// block is read once, however many ids are sought.
//
// The pass uses the widest vector instructions the processor has; `width` names
// others (the tests try each one the processor can run).
enum class VectorWidth { None, Sse2, Avx2, Avx512, Widest };
void find_first_occurrences(std::span<const std::uint8_t> block, std::span<const char* const> ids,
                            std::span<int> offsets, VectorWidth width = VectorWidth::Widest);
bool processor_runs(VectorWidth width);

}  // namespace mf
