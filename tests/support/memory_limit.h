// For tests that run out of memory in a child process: a request that fails, and a
// limit on the address space that makes it fail.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#define MF_TEST_ASAN 1
#endif

namespace mf::test {

#ifdef MF_TEST_ASAN
// More than the sanitizer's allocator ever hands out (its shadow memory rules out a
// limit on the address space); the binary sets allocator_may_return_null=1.
constexpr std::size_t kTooMuchMemory = std::size_t{1} << 42;
inline void limit_address_space(std::size_t) {}
#else
constexpr std::size_t kTooMuchMemory = std::size_t{1} << 30;
// The address space in use now plus `headroom` bytes.
inline void limit_address_space(std::size_t headroom) {
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + headroom;
    rlimit r{limit, limit};
    ::setrlimit(RLIMIT_AS, &r);
}
#endif

}  // namespace mf::test

#ifdef MF_TEST_ASAN
// The sanitizer's allocator reports a failed allocation as nullptr, as malloc does.
#define MF_TEST_ALLOCATOR_MAY_FAIL() \
    extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#else
#define MF_TEST_ALLOCATOR_MAY_FAIL()
#endif
