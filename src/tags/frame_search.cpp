#include "tags/frame_search.h"

#include <array>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace mf {

namespace {

constexpr std::size_t kMaxIds = 16;
constexpr std::size_t kMaxLetters = 8;  // distinct first letters the vector scans can look for
constexpr std::size_t kBlock = 64;

std::uint32_t word_at(const std::uint8_t* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// The ids not found yet, and what the bytes at a position must be to begin one of them.
struct Pending {
    std::array<std::uint32_t, kMaxIds> words{};
    std::array<int, kMaxIds> slots{};
    std::size_t count = 0;
    std::array<bool, 256> first{}, second{};
    // The distinct first letters (the vector scans look for up to kMaxLetters of them).
    std::array<std::uint8_t, kMaxLetters> letters{};
    std::size_t letter_count = 0;
    // Nibble tables, bit j standing for the j-th first letter: a byte x can begin an id
    // when first_low[x & 15] & first_high[x >> 4] has a bit that second_low[y & 15] &
    // second_high[y >> 4] shares, y being the byte after it (exact for x, a superset for y).
    alignas(16) std::array<std::uint8_t, 16> first_low{}, first_high{}, second_low{}, second_high{};

    void add(const char* id, int slot) {
        words[count] = word_at(reinterpret_cast<const std::uint8_t*>(id));
        slots[count++] = slot;
    }

    void update_letters() {
        first.fill(false);
        second.fill(false);
        first_low.fill(0), first_high.fill(0), second_low.fill(0), second_high.fill(0);
        letter_count = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const auto a = static_cast<std::uint8_t>(words[k]), b = static_cast<std::uint8_t>(words[k] >> 8);
            std::size_t j = 0;
            while (j < letter_count && j < kMaxLetters && letters[j] != a) ++j;
            if (j == letter_count) {
                if (j < kMaxLetters) letters[j] = a;
                ++letter_count;
            }
            if (j < kMaxLetters) {
                const auto bit = static_cast<std::uint8_t>(1u << j);
                first_low[a & 15] |= bit, first_high[a >> 4] |= bit;
                second_low[b & 15] |= bit, second_high[b >> 4] |= bit;
            }
            first[a] = second[b] = true;
        }
    }

    // Looks at the four bytes at `at`, whose first byte begins a pending id.
    void check(const std::uint8_t* data, std::size_t size, std::size_t at, std::span<int> offsets) {
        if (size - at < 4 || !second[data[at + 1]]) return;
        const std::uint32_t w = word_at(data + at);
        bool found = false;
        for (std::size_t k = 0; k < count;) {
            if (words[k] != w) {
                ++k;
                continue;
            }
            offsets[static_cast<std::size_t>(slots[k])] = static_cast<int>(at);
            words[k] = words[count - 1];
            slots[k] = slots[count - 1];
            --count;
            found = true;
        }
        if (found) update_letters();
    }
};

// The first block of 64 bytes from `at` on (before `end`) that holds one of the letters,
// with a bit for each byte that is one; the mask is 0 when none does (`at` then
// where the whole blocks end).
struct Hit {
    std::size_t at;
    std::uint64_t mask;
};

#if defined(__x86_64__)
Hit next_hit_sse2(const std::uint8_t* data, std::size_t at, std::size_t end, const Pending& p) {
    // Up to four letters; more are left to the byte-by-byte scan.
    if (p.letter_count > 4) return {at, 0};
    __m128i letter[4];
    for (std::size_t k = 0; k < 4; ++k)
        letter[k] = _mm_set1_epi8(static_cast<char>(p.letters[k < p.letter_count ? k : 0]));
    for (; end - at >= kBlock; at += kBlock) {
        __m128i m[4];
        for (int v = 0; v < 4; ++v) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 16 * v));
            m[v] = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, letter[0]), _mm_cmpeq_epi8(x, letter[1])),
                                _mm_or_si128(_mm_cmpeq_epi8(x, letter[2]), _mm_cmpeq_epi8(x, letter[3])));
        }
        const __m128i any = _mm_or_si128(_mm_or_si128(m[0], m[1]), _mm_or_si128(m[2], m[3]));
        if (_mm_movemask_epi8(any) == 0) continue;
        std::uint64_t mask = 0;
        for (int v = 0; v < 4; ++v) mask |= std::uint64_t(std::uint32_t(_mm_movemask_epi8(m[v])) & 0xFFFF) << (16 * v);
        return {at, mask};
    }
    return {at, 0};
}

#define MF_AVX2 __attribute__((target("avx2"), always_inline)) inline

MF_AVX2 __m256i table(const std::array<std::uint8_t, 16>& t) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t.data())));
}

// The class bits of the 32 bytes at `at32`, through a pair of nibble tables.
MF_AVX2 __m256i classes(const std::uint8_t* at32, __m256i low, __m256i high) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at32));
    return _mm256_and_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(x, nibble)),
                            _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble)));
}

// Each byte and the byte after it classified through the nibble tables, 64 bytes a step.
__attribute__((target("avx2"))) Hit next_hit_avx2(const std::uint8_t* data, std::size_t at, std::size_t end,
                                                   const Pending& p) {
    const __m256i first_low = table(p.first_low), first_high = table(p.first_high);
    const __m256i second_low = table(p.second_low), second_high = table(p.second_high);
    const __m256i zero = _mm256_setzero_si256();
    // The byte after the last of a step is read too.
    for (; end - at > kBlock; at += kBlock) {
        const __m256i m0 = _mm256_and_si256(classes(data + at, first_low, first_high),
                                            classes(data + at + 1, second_low, second_high));
        const __m256i m1 = _mm256_and_si256(classes(data + at + 32, first_low, first_high),
                                            classes(data + at + 33, second_low, second_high));
        const __m256i any = _mm256_or_si256(m0, m1);
        if (_mm256_testz_si256(any, any)) continue;
        const std::uint64_t none = std::uint64_t(std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(m0, zero)))) |
                                   std::uint64_t(std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(m1, zero)))) << 32;
        return {at, ~none};
    }
    return {at, 0};
}

__attribute__((target("avx512bw"), always_inline)) inline __m512i table512(const std::array<std::uint8_t, 16>& t) {
    return _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_load_si128(reinterpret_cast<const __m128i*>(t.data())));
}

// The same with 64-byte vectors, where the processor has them.
__attribute__((target("avx512bw"))) Hit next_hit_avx512(const std::uint8_t* data, std::size_t at, std::size_t end,
                                                         const Pending& p) {
    const __m512i first_low = table512(p.first_low), first_high = table512(p.first_high);
    const __m512i second_low = table512(p.second_low), second_high = table512(p.second_high);
    const __m512i nibble = _mm512_set1_epi8(0x0F);
    // Each block is loaded once: the byte after each byte comes from shifting the block
    // and the next one. Before a last, partial block the loop ends, so of that one only
    // the first byte is loaded.
    __m512i x = _mm512_loadu_si512(data + at);
    for (; end - at > kBlock; at += kBlock) {
        const __m512i next = end - at >= 2 * kBlock ? _mm512_loadu_si512(data + at + kBlock)
                                                    : _mm512_maskz_loadu_epi8(1, data + at + kBlock);
        const __m512i y = _mm512_alignr_epi8(_mm512_maskz_alignr_epi32(0xFFFF, next, x, 4), x, 1);
        const __m512i a = _mm512_shuffle_epi8(first_low, _mm512_and_si512(x, nibble));
        const __m512i b = _mm512_shuffle_epi8(first_high, _mm512_and_si512(_mm512_srli_epi16(x, 4), nibble));
        const __m512i c = _mm512_shuffle_epi8(second_low, _mm512_and_si512(y, nibble));
        const __m512i d = _mm512_shuffle_epi8(second_high, _mm512_and_si512(_mm512_srli_epi16(y, 4), nibble));
        // a & b & c, then tested against d.
        const std::uint64_t mask = _mm512_test_epi8_mask(_mm512_ternarylogic_epi32(a, b, c, 0x80), d);
        if (mask != 0) return {at, mask};
        x = next;
    }
    return {at, 0};
}

using NextHit = Hit (*)(const std::uint8_t*, std::size_t, std::size_t, const Pending&);
#endif

}  // namespace

bool processor_runs(VectorWidth width) {
#if defined(__x86_64__)
    switch (width) {
    case VectorWidth::Avx512: return __builtin_cpu_supports("avx512bw");
    case VectorWidth::Avx2: return __builtin_cpu_supports("avx2");
    case VectorWidth::Sse2:
    case VectorWidth::None:
    case VectorWidth::Widest: return true;
    }
    return false;
#else
    return width == VectorWidth::None || width == VectorWidth::Widest;
#endif
}

namespace {

#if defined(__x86_64__)
NextHit next_hit_for(VectorWidth width) {
    if (width == VectorWidth::Widest) {
        static const VectorWidth widest = processor_runs(VectorWidth::Avx512) ? VectorWidth::Avx512
                                          : processor_runs(VectorWidth::Avx2) ? VectorWidth::Avx2
                                                                              : VectorWidth::Sse2;
        width = widest;
    }
    switch (width) {
    case VectorWidth::Avx512: return next_hit_avx512;
    case VectorWidth::Avx2: return next_hit_avx2;
    case VectorWidth::Sse2: return next_hit_sse2;
    default: return nullptr;
    }
}
#endif

}  // namespace

void find_first_occurrences(std::span<const std::uint8_t> block, std::span<const char* const> ids,
                            std::span<int> offsets, VectorWidth width) {
    Pending p;
    for (std::size_t k = 0; k < ids.size() && k < kMaxIds; ++k) {
        offsets[k] = -1;
        p.add(ids[k], static_cast<int>(k));
    }
    p.update_letters();
    const std::uint8_t* data = block.data();
    const std::size_t size = block.size();
    std::size_t at = 0;
#if defined(__x86_64__)
    // Positions are looked at in rising order, so the first match of an id is its first occurrence.
    const NextHit next_hit = next_hit_for(width);
    while (next_hit && p.count > 0 && p.letter_count <= kMaxLetters && size - at >= kBlock) {
        const Hit hit = next_hit(data, at, size, p);
        at = hit.at;
        if (hit.mask == 0) break;
        for (std::uint64_t mask = hit.mask; mask != 0 && p.count > 0; mask &= mask - 1) {
            const std::size_t here = at + static_cast<std::size_t>(__builtin_ctzll(mask));
            if (p.first[data[here]]) p.check(data, size, here, offsets);
        }
        at += kBlock;
    }
#endif
    for (; p.count > 0 && at < size; ++at)
        if (p.first[data[at]]) p.check(data, size, at, offsets);
}

}  // namespace mf
