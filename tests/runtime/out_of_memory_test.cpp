// Running out of memory ends the program through the fatal error with the size asked
// for, on the calling thread and on a worker, instead of an exception nobody catches.
// Each case runs in a child process whose address space is limited.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <new>

#include "runtime/fatal.h"
#include "runtime/services.h"
#include "support/memory_limit.h"

MF_TEST_ALLOCATOR_MAY_FAIL()

namespace mf {
namespace {

using test::kTooMuchMemory;
using test::limit_address_space;

char* volatile g_kept;

void allocate_too_much() {
    g_kept = new char[kTooMuchMemory];
}

TEST(OutOfMemoryDeathTest, EndsThroughTheFatalErrorWithTheSizeAskedFor) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string said = "运行时出错!\n分配 " + std::to_string(kTooMuchMemory) + " 字节内存失败!";
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"on the calling thread", allocate_too_much},
        {"on a worker thread",
         [] {
             WorkerThread worker([](const std::atomic<bool>&) { allocate_too_much(); });
             worker.stop_and_join();
         }},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                limit_address_space(std::size_t{256} << 20);
                c.run();
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(255), said)
            << c.name;
    }
}

TEST(OutOfMemoryDeathTest, TheNoThrowFormsStillAnswerNullptr) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            limit_address_space(std::size_t{256} << 20);
            char* p = new (std::nothrow) char[kTooMuchMemory];
            std::fprintf(stderr, "%s\n", p ? "allocated" : "nullptr");
            std::_Exit(p ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "nullptr");
}

}  // namespace
}  // namespace mf
