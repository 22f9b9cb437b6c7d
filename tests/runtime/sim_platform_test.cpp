// The simulated runtime: timers in virtual time, posted tasks, worker threads that
// sleep against the virtual clock, the scripted media device, boxes and dialogs.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "runtime/forms.h"
#include "runtime/services.h"
#include "support/printers.h"
#include "support/sim_platform.h"

namespace mf::test {
namespace {

// A shown window with one timer whose ticks are recorded in virtual milliseconds.
struct TimerFixture : ::testing::Test {
    // Members initialise in declaration order, so platform exists before build_window uses it and
    // window exists before timer binds to it. Reordering these fields would break that.
    SimPlatform platform;
    std::unique_ptr<Window> window =
        build_window(parse_form("window W w 0 0 10 10\nTimer T t 0 0 1 1 TickInterval=100\n"), platform);
    Timer& timer = window->get<Timer>("T");
    std::vector<std::int64_t> ticks;
    // The tick handler is bound before show_window, so the first tick, due at 100, is recorded.
    void SetUp() override {
        timer.tick = [this] { ticks.push_back(platform.now_ms()); };
        platform.show_window(*window);
    }
};

// Ticks fall on whole periods: advancing 350 gives 100, 200 and 300. Setting the same interval
// keeps that phase, so the next tick is at 400. A new interval restarts from the current time,
// 450, giving 700 and 950 before 1050. An interval of 0 stops the timer.
TEST_F(TimerFixture, TickIntervalRulesInVirtualTime) {
    platform.advance(350);
    EXPECT_EQ(ticks, (std::vector<std::int64_t>{100, 200, 300}));

    timer.set_tick_interval(100);  // same value: keeps its phase
    platform.advance(100);
    EXPECT_EQ(ticks.back(), 400);

    timer.set_tick_interval(250);  // at 450: restarts with the new period
    ticks.clear();
    platform.advance(600);  // to 1050
    EXPECT_EQ(ticks, (std::vector<std::int64_t>{700, 950}));

    timer.set_tick_interval(0);
    platform.advance(1000);
    EXPECT_EQ(ticks.size(), 2u);
    EXPECT_EQ(platform.running_period(timer), 0);
}

TEST_F(TimerFixture, MissedTicksAreNotMadeUp) {
    platform.advance(50);
    // The stall moves the clock without running any ticks. The ticks missed up to 400 collapse
    // into one at 470, and later ticks keep the old 100 ms grid (500, 600) rather than shifting to
    // 570.
    platform.stall(420);  // busy from 50 to 470: ticks due at 100..400 fall in it
    platform.advance(130);
    EXPECT_EQ(ticks, (std::vector<std::int64_t>{470, 500, 600}));
}

// delay_with_events advances the clock by exactly its argument while running work that comes due.
// From 95, a 10 ms delay runs the posted task and then the tick at 100. Zero and negative delays
// add nothing to the order.
TEST_F(TimerFixture, DelayWithEventsRunsDueTicksAndPostedTasks) {
    std::vector<std::string> order;
    timer.tick = [&] { order.push_back("tick " + std::to_string(platform.now_ms())); };
    platform.post([&] { order.push_back("posted"); });
    platform.advance(95);
    int before = platform.tick_count_ms();
    platform.delay_with_events(10);
    EXPECT_EQ(platform.tick_count_ms() - before, 10);
    platform.delay_with_events(0);
    platform.delay_with_events(-5);
    EXPECT_EQ(order, (std::vector<std::string>{"posted", "tick 100"}));
}

// Closing at 1000 calls destroying while the timer still runs, so the 250 ms delay catches ticks
// at 1000, 1100 and 1200 and ends at 1250. Total ticks: 9 before the close plus those 3 make 12.
// After the close, the timer stays silent even when given a new interval.
TEST_F(TimerFixture, ClosingRaisesDestroyingWithTimersStillRunning_ThenStopsThem) {
    int ticks_during_close = 0;
    window->destroying = [&] {
        size_t before = ticks.size();
        platform.delay_with_events(250);  // e.g. a fade
        ticks_during_close = static_cast<int>(ticks.size() - before);
    };
    platform.at(1000, [&] { platform.close_window(*window); });
    EXPECT_EQ(platform.run_message_loop(), 0);
    EXPECT_EQ(platform.now_ms(), 1250);
    EXPECT_EQ(ticks_during_close, 3) << "1000 (due with the close), 1100, 1200";
    EXPECT_FALSE(platform.is_open(*window));
    timer.set_tick_interval(50);  // a closed window's timer no longer runs
    platform.advance(500);
    EXPECT_EQ(ticks.size(), 12u);
}

// The constructor argument sets the starting tick count. INT32_MAX - 5 plus 10 wraps to INT32_MIN
// + 4, and the unsigned difference still comes out as 10.
TEST(SimPlatform, TickCountWrapsLikeAThirtyTwoBitCounter) {
    SimPlatform platform(INT32_MAX - 5);
    int start = platform.tick_count_ms();
    platform.advance(10);
    EXPECT_EQ(platform.tick_count_ms(), INT32_MIN + 4);
    EXPECT_EQ(static_cast<std::uint32_t>(platform.tick_count_ms()) - static_cast<std::uint32_t>(start), 10u);
}

// A worker's sleep_milliseconds waits on the virtual clock. By 250, the wakes at 100 and 200 have
// posted their entries. The third wake, at 300, posts during the next advance. The long sleep ends
// at 10300, which needs the clock to reach 10350.
TEST(SimPlatform, WorkerSleepsFollowTheVirtualClock) {
    SimPlatform platform;
    std::vector<std::string> seen;
    WorkerThread hint([&](const std::atomic<bool>&) {
        for (int i = 1; i <= 3; ++i) {
            platform.sleep_milliseconds(100);
            platform.post([&, i] { seen.push_back(std::to_string(i) + "@" + std::to_string(platform.now_ms())); });
        }
        platform.sleep_milliseconds(10000);
        platform.post([&] { seen.push_back("end@" + std::to_string(platform.now_ms())); });
    });
    platform.advance(250);
    EXPECT_EQ(seen, (std::vector<std::string>{"1@100", "2@200"}));
    platform.advance(10000);
    EXPECT_EQ(seen.size(), 3u);
    platform.advance(100);
    EXPECT_EQ(seen.back(), "end@10300");
    hint.stop_and_join();
    EXPECT_TRUE(hint.finished());
}

// settle waits until the worker has finished and every post has run, in posting order, without
// moving the clock.
TEST(SimPlatform, SettleWaitsForABusyWorkerAndRunsItsPostsInOrder) {
    SimPlatform platform;
    std::vector<int> rows;
    WorkerThread loader([&](const std::atomic<bool>& stop) {
        for (int i = 1; i <= 500 && !stop; ++i) platform.post([&, i] { rows.push_back(i); });
    });
    platform.settle();
    ASSERT_EQ(rows.size(), 500u);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(rows[static_cast<std::size_t>(i)], i + 1);
    EXPECT_EQ(platform.now_ms(), 0) << "worker work takes no virtual time";
}

// Leaving the scope destroys both WorkerThreads, which joins them. Neither the clock nor the gate
// moves, and the later advance finds no sleeper left to wake.
TEST(SimPlatform, JoiningASleepingOrHeldWorkerDoesNotWaitForTheClock) {
    SimPlatform platform;
    SimGate gate(platform);
    {
        WorkerThread sleeper([&](const std::atomic<bool>&) { platform.sleep_milliseconds(10000); });
        WorkerThread held([&](const std::atomic<bool>&) { gate.wait(); });
        platform.settle();
    }  // both joined here, with the clock still at 0
    EXPECT_EQ(platform.now_ms(), 0);
    platform.advance(20000);  // nothing left parked
}

// How a player test drives a window: handlers bound before loading, a loader worker
// that posts rows, a hint worker on the virtual clock, and a fade when it closes.
TEST(SimPlatform, AWindowRunsItsWorkersAndFadesOutOnClose) {
    SimPlatform platform;
    platform.media_library().add("/m/song.mp3", 60000);
    auto window = build_window(parse_form("window Main m 50 50 360 422\n"
                                          "Timer PollTimer t 0 0 1 1 TickInterval=100\n"
                                          "Label DropHintLabel h 0 0 1 1\n"
                                          "List PlaylistView l 0 0 1 1\n"
                                          "MediaPlay MediaPlayer p 0 0 1 1\n"),
                               platform);
    auto& list = window->get<ListControl>("PlaylistView");
    auto& hint = window->get<Label>("DropHintLabel");
    auto& media = window->get<MediaPlayControl>("MediaPlayer").media;
    SimGate third_file(platform);
    std::unique_ptr<WorkerThread> loader, flasher;
    int polls = 0;
    window->get<Timer>("PollTimer").tick = [&] { ++polls; };

    // The handlers are bound before load_window so they run while the window loads.
    window->creation_complete = [&] {
        loader = std::make_unique<WorkerThread>([&](const std::atomic<bool>& stop) {
            for (int i = 1; i <= 3 && !stop; ++i) {
                // The third file waits on a gate that is never opened. Stopping the loader
                // releases that wait, and the stop check after it keeps the third row from being
                // added.
                if (i == 3) third_file.wait();
                if (stop) break;
                platform.post([&] { list.add_row(true); });
            }
        });
        flasher = std::make_unique<WorkerThread>([&](const std::atomic<bool>&) {
            platform.sleep_milliseconds(100);
            platform.post([&] { hint.set_element_visible(false); });
        });
    };
    window->destroying = [&] {
        // The loader is joined before the fade starts, so no row can arrive during the fade.
        loader->stop_and_join();
        int v = 0, right = 0;
        media.get_volume(v, right);
        for (int n = v - 1; n >= 0; --n) {
            media.set_volume(n, n);
            platform.delay_with_events(10);
        }
    };
    load_window(platform, *window);
    ASSERT_TRUE(media.open("/m/song.mp3"));
    media.play(-1);
    media.set_volume(50, 50);
    platform.at(2000, [&] { platform.close_window(*window); });

    EXPECT_EQ(platform.run_message_loop(), 0);
    EXPECT_EQ(list.row_count(), 2) << "the loader was stopped at its third file";
    EXPECT_FALSE(hint.element_visible());
    // The dynamic_cast to a reference throws if the device is not the simulated one.
    auto& device = dynamic_cast<SimMediaDevice&>(media.device());
    auto volumes = device.commands("set_volume");
    ASSERT_EQ(volumes.size(), 51u);
    for (std::size_t i = 1; i < volumes.size(); ++i) {
        EXPECT_EQ(volumes[i].a, 500 - 10 * static_cast<int>(i));
        EXPECT_EQ(volumes[i].at_ms, 2000 + 10 * static_cast<std::int64_t>(i - 1));
    }
    EXPECT_EQ(platform.now_ms(), 2500);
    EXPECT_EQ(polls, 25) << "ticks run between the fade's steps";
}

// A gate holds its worker however far the clock moves. Only open() lets it go on, and settle then
// runs its post.
TEST(SimPlatform, GateHoldsAWorkerWhileTheClockMoves) {
    SimPlatform platform;
    SimGate gate(platform);
    bool done = false;
    WorkerThread worker([&](const std::atomic<bool>&) {
        gate.wait();
        platform.post([&] { done = true; });
    });
    platform.advance(5000);
    EXPECT_TRUE(gate.waiting());
    EXPECT_FALSE(done);
    gate.open();
    platform.settle();
    EXPECT_TRUE(done);
}

// Before anything is open, the position is -1, the length is 0, and volume fails and zeroes both
// outputs. Pausing freezes the position, playing past the end clamps it to the 3000 length,
// play(from) seeks, and a start past the end fails. stop rewinds to 0 but keeps the file open.
// Each command is logged with its time and result: set_volume came at 1200 + 500 + 5000 + 100 =
// 6800.
TEST(SimMediaDevice, PlaysInVirtualTime) {
    SimPlatform platform;
    platform.media_library().add("/m/a.mp3", 3000);
    auto device = platform.create_media_device();
    auto& sim = dynamic_cast<SimMediaDevice&>(*device);

    EXPECT_FALSE(device->open("/m/missing.mp3"));
    EXPECT_FALSE(device->is_open());
    EXPECT_EQ(device->position_ms(), -1);
    EXPECT_EQ(device->length_ms(), 0);
    int l = 7, r = 7;
    EXPECT_FALSE(device->volume(l, r));
    EXPECT_EQ(l + r, 0);

    ASSERT_TRUE(device->open("/m/a.mp3"));
    EXPECT_EQ(device->length_ms(), 3000);
    EXPECT_EQ(device->position_ms(), 0);
    EXPECT_TRUE(device->play(-1));
    platform.advance(1200);
    EXPECT_EQ(device->position_ms(), 1200);
    EXPECT_TRUE(device->pause());
    platform.advance(500);
    EXPECT_EQ(device->position_ms(), 1200);
    EXPECT_TRUE(device->resume());
    platform.advance(5000);
    EXPECT_EQ(device->position_ms(), 3000) << "at the end the position equals the length";
    EXPECT_TRUE(device->play(2500));
    platform.advance(100);
    EXPECT_EQ(device->position_ms(), 2600);
    EXPECT_FALSE(device->play(3001));
    EXPECT_TRUE(device->stop());
    EXPECT_EQ(device->position_ms(), 0);
    EXPECT_TRUE(device->is_open());

    EXPECT_TRUE(device->set_volume(490, 500));
    ASSERT_TRUE(device->volume(l, r));
    EXPECT_EQ(l, 490);
    EXPECT_EQ(r, 500);
    device->close();
    EXPECT_FALSE(device->set_volume(10, 10));

    auto volumes = sim.commands("set_volume");
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_TRUE(volumes[0].ok);
    EXPECT_EQ(volumes[0].at_ms, 6800);
    EXPECT_FALSE(volumes[1].ok);
    EXPECT_EQ(sim.commands().front().op, "open");
    EXPECT_FALSE(sim.commands().front().ok);
}

TEST(SimPlatform, MessageBoxesAreRecordedAndDialogsAnsweredAsScripted) {
    SimPlatform platform;
    std::vector<Text> seen_while_open;
    // The hook runs as each box is shown, while the box is still open.
    platform.on_message_box = [&](const SimPlatform::Box& box) { seen_while_open.push_back(box.text); };
    platform.message_box("one", "title");
    platform.advance(5);
    platform.message_box("two", "title");
    ASSERT_EQ(platform.message_boxes().size(), 2u);
    EXPECT_EQ(platform.message_boxes()[1].at_ms, 5);
    EXPECT_EQ(seen_while_open, (std::vector<Text>{"one", "two"}));

    FileDialog dialog(ControlType::FileDialog, "D", "d");
    dialog.dialog_title = "pick";
    dialog.dialog_file_name = "old";
    // Answers are used in queue order: a path accepts, nullopt cancels, and an empty queue also
    // cancels. A cancel leaves dialog_file_name unchanged.
    platform.answer_next_dialog(Text("/pics/a.png"));
    platform.answer_next_dialog(std::nullopt);
    EXPECT_TRUE(platform.open_file_dialog(dialog));
    EXPECT_EQ(dialog.dialog_file_name, Text("/pics/a.png"));
    EXPECT_FALSE(platform.open_file_dialog(dialog));
    EXPECT_FALSE(platform.open_file_dialog(dialog)) << "no answer left: cancelled";
    EXPECT_EQ(dialog.dialog_file_name, Text("/pics/a.png"));
    // Every showing is recorded with the file name the dialog proposed at that moment, including
    // the last, unanswered one.
    ASSERT_EQ(platform.dialogs_shown().size(), 3u);
    EXPECT_EQ(platform.dialogs_shown()[0].proposed_file_name, Text("old"));
    EXPECT_EQ(platform.dialogs_shown()[1].proposed_file_name, Text("/pics/a.png"));
}

// "BM" alone fails while "BM" plus 20 bytes passes, so a known start alone is not enough. Empty
// input and plain text never decode.
TEST(SimPlatform, PicturesDecodeByTheirMagicBytes) {
    SimPlatform platform;
    const std::pair<std::string, bool> cases[] = {
        {"\x89PNG\r\n\x1a\nrest", true},  {"\xFF\xD8\xFF\xE0", true},        {"GIF89a..", true},
        {std::string("\0\0\1\0..", 6), true}, {std::string("\0\0\2\0..", 6), true},
        {"BM" + std::string(20, 'x'), true}, {"BM", false},                   {"hello", false},
        {"", false},
    };
    for (const auto& [bytes, decodes] : cases) EXPECT_EQ(platform.picture_decodes(Bytes::of(bytes)), decodes) << bytes;
}

}  // namespace
}  // namespace mf::test
