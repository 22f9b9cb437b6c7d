// The program's end when memory runs out: the fatal box is shown, captioned "错误",
// with the size asked for, and the program ends with exit code -1; also when the
// address space is full (the reserve lets the box be drawn), when a Qt container
// throws, and when a worker thread runs out. A log-out (SIGTERM) while the box is up
// ends the program as closing the box would. Each case runs in a child process.
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "app/application.h"
#include "backend/qt/message_box.h"
#include "backend/qt/qt_platform.h"
#include "runtime/fatal.h"
#include "runtime/services.h"
#include "support/memory_limit.h"

MF_TEST_ALLOCATOR_MAY_FAIL()

namespace mf::app {
namespace {

using test::kTooMuchMemory;

char* volatile g_kept;

// Fills the address space with blocks of 64 KB until an allocation fails.
[[maybe_unused]] void fill_memory() {
    static char* blocks[1 << 16];
    for (auto& block : blocks) block = new char[std::size_t{64} << 10];
}

// Runs the trigger on the window thread; once the fatal box is up, says what it shows
// (on one line) and closes it, or raises SIGTERM when `log_out`.
[[noreturn]] void run_until_the_box(const std::function<void()>& trigger, bool log_out = false) {
    test::limit_address_space(std::size_t{256} << 20);
    keep_memory_reserve(std::size_t{4} << 20);
    catch_close_signals();
    qt::QtPlatform platform;
    CloseOnSignal on_signal([] { std::_Exit(3); });
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [log_out] {
        if (auto* box = dynamic_cast<qt::SkinMessageBox*>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "box %s: %s\n", box->windowTitle().toUtf8().constData(),
                         box->text().replace(QLatin1Char('\n'), QStringLiteral(" | ")).toUtf8().constData());
            if (log_out)
                ::raise(SIGTERM);
            else
                box->button()->click();
        }
    });
    watcher.start(10);
    QTimer::singleShot(0, trigger);
    QApplication::exec();
    std::_Exit(0);
}

TEST(OutOfMemoryDeathTest, TheFatalBoxIsShownAndTheProgramEndsWithMinusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string box = "box 错误: 运行时出错! \\| 分配 ";
    struct Case {
        const char* name;
        std::function<void()> trigger;
        std::string said;
    };
    std::vector<Case> cases = {
        {"an event handler asks for too much", [] { g_kept = new char[kTooMuchMemory]; },
         box + std::to_string(kTooMuchMemory) + " 字节内存失败!"},
        {"a Qt container cannot grow",
         [] {
             QByteArray bytes;
             bytes.resize(static_cast<qsizetype>(kTooMuchMemory));
             g_kept = bytes.data();
         },
         box + "\\? 字节内存失败!"},
        {"a worker thread asks for too much",
         [] {
             static std::unique_ptr<WorkerThread> worker;
             worker = std::make_unique<WorkerThread>([](const std::atomic<bool>&) {
                 g_kept = new char[kTooMuchMemory];
             });
         },
         box + std::to_string(kTooMuchMemory) + " 字节内存失败!"},
    };
#ifndef MF_TEST_ASAN
    cases.push_back({"the address space is full", fill_memory, box + "65536 字节内存失败!"});
#endif
    for (const Case& c : cases) {
        EXPECT_EXIT(run_until_the_box(c.trigger), ::testing::ExitedWithCode(255), c.said) << c.name;
    }
}

TEST(OutOfMemoryDeathTest, ALogOutWhileTheBoxIsUpEndsTheProgramWithMinusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_until_the_box([] { g_kept = new char[kTooMuchMemory]; }, true), ::testing::ExitedWithCode(255),
                "box 错误");
}

}  // namespace
}  // namespace mf::app

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    mf::app::PlayerApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
