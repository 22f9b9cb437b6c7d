// The Qt platform: the window thread's services, timers, windows and dialogs.
#include <QAbstractEventDispatcher>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "backend/qt/message_box.h"
#include "backend/qt/qt_text.h"
#include "qt_fixture.h"
#include "runtime/fatal.h"
#include "support/printers.h"
#include "text/encoding.h"

namespace mf::qt {
namespace {

using testing::click;
using testing::process_events;
using testing::send_mouse;
using testing::WindowFixture;

using Platform = WindowFixture;

// Runs `act` on the modal widget of type T once it is up.
template <class T, class F>
void when_modal(F act) {
    // The poll has no parent and is armed before the blocking call that opens the modal, so it
    // fires from inside that call's nested event loop; it checks every 10 ms until the active
    // modal widget is a T.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        // The dynamic_cast means a modal of another type, or none yet, leaves the poll running and
        // asks again on the next timeout.
        if (auto* modal = dynamic_cast<T*>(QApplication::activeModalWidget())) {
            // The timer is stopped before act runs, because act may close this modal and open the
            // next one, and the same poll must not fire on that one. deleteLater defers freeing
            // the timer, so the connection and its lambda are not destroyed while they are still
            // running.
            poll->stop();
            poll->deleteLater();
            // act is a copy held by the connection, so captures by reference must outlive the
            // modal, not the when_modal call.
            act(modal);
        }
    });
    poll->start(10);
}

// Chooses a file as a user does: its folder, then its name typed into the name field
// (selectFile leaves the field alone while it has the focus).
void choose(QFileDialog* box, const QString& path) {
    // selectFile moves the dialog into the file's folder. The typed name then covers the case in
    // which selectFile leaves the name field alone. If the dialog has no child named fileNameEdit,
    // only selectFile applies.
    box->selectFile(path);
    if (auto* name = box->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(QFileInfo(path).fileName());
    // The call goes through the QDialog base, where accept is public. Being virtual, QFileDialog's
    // own accept still runs, and it ends the dialog's exec with Accepted.
    static_cast<QDialog*>(box)->accept();
}

TEST_F(Platform, PostedTasksRunOnTheWindowThreadInTheOrderPosted) {
    // Only the posted tasks write to order. Those tasks run on the window thread inside
    // process_events, so no lock is needed.
    std::vector<int> order;
    // It is atomic because it is written from whatever thread a task runs on, which is the very
    // case under test.
    std::atomic<bool> wrong_thread = false;
    auto gui = std::this_thread::get_id();
    // One worker posts all 500 in turn, so the order of posting is simply 0 to 499.
    std::thread worker([&] {
        for (int i = 0; i < 500; ++i)
            platform.post([&, i] {
                if (std::this_thread::get_id() != gui) wrong_thread = true;
                order.push_back(i);
            });
    });
    // Joining first means every post is queued before the queue is drained, and nothing can arrive
    // late.
    worker.join();
    EXPECT_TRUE(order.empty());  // nothing runs before the loop does
    // This single drain must run all 500. A task left for a later loop would make the size check
    // fail.
    process_events();
    ASSERT_EQ(order.size(), 500u);
    // ASSERT stops at the first task out of order, rather than reporting up to 500 failures.
    for (int i = 0; i < 500; ++i) ASSERT_EQ(order[i], i);
    EXPECT_FALSE(wrong_thread);
}

TEST_F(Platform, DelayWithEventsWaitsAtLeastItsTimeAndRunsEventsMeanwhile) {
    bool ran = false;
    platform.post([&] { ran = true; });
    // tick_count_ms is in milliseconds, so the difference is directly comparable with the 30
    // passed in.
    int start = platform.tick_count_ms();
    platform.delay_with_events(30);
    // Only a lower bound is checked, since a loaded machine may wait well past 30 ms.
    EXPECT_GE(platform.tick_count_ms() - start, 30);
    EXPECT_TRUE(ran);
    // 0 or less returns at once, running nothing.
    bool later = false;
    platform.post([&] { later = true; });
    platform.delay_with_events(0);
    platform.delay_with_events(-5);
    EXPECT_FALSE(later);
}

TEST_F(Platform, TimersFollowTheirIntervalRules) {
    // The rect is empty because a timer has no place on the form.
    auto& timer = add<Timer>(ControlType::Timer, "PollTimer", {});
    timer.set_tick_interval(100);
    int ticks = 0;
    timer.tick = [&] { ++ticks; };
    // timer_of gives the QTimer behind the model's timer. The interval written before show is
    // already applied to it.
    QTimer* qt = show()->timer_of(timer);
    ASSERT_NE(qt, nullptr);
    EXPECT_TRUE(qt->isActive());
    EXPECT_EQ(qt->interval(), 100);

    // Sixty ms into a 100 ms period, about 40 ms remain.
    platform.delay_with_events(60);
    int remaining = qt->remainingTime();
    timer.set_tick_interval(100);  // the same period: the timer keeps its phase
    // Had the timer been restarted, about 100 ms would remain. Keeping its phase leaves 40 ms or
    // less.
    EXPECT_LE(qt->remainingTime(), remaining);

    timer.set_tick_interval(250);  // another period: restarted with it
    EXPECT_TRUE(qt->isActive());
    EXPECT_EQ(qt->interval(), 250);
    // A fresh 250 ms start with only a few ms gone leaves more than 200 ms. The old phase would
    // leave about 40 ms.
    EXPECT_GT(qt->remainingTime(), 200);

    // An interval of 0 stops the timer rather than making it fire at once.
    timer.set_tick_interval(0);
    EXPECT_FALSE(qt->isActive());
    int before = ticks;
    platform.delay_with_events(60);
    EXPECT_EQ(ticks, before);

    timer.set_tick_interval(20);
    platform.delay_with_events(70);
    // At 20 ms, a 70 ms wait gives room for about three ticks. Only one is required, so a slow
    // machine still passes.
    EXPECT_GE(ticks, before + 1);
}

TEST_F(Platform, TimersOfOnePeriodTickInOneWakeUpAndMissedTicksAreNotMadeUp) {
    auto& poll = add<Timer>(ControlType::Timer, "PollTimer", {});
    auto& lyric = add<Timer>(ControlType::Timer, "LyricTimer", {});
    // Which wake-up of the window thread each tick came in.
    int wake = 0;
    // counting is the connection's context object, so the connection goes when the test ends and
    // the lambda never touches wake afterwards.
    QObject counting;  // ends the count with the test
    // awake is emitted each time the dispatcher wakes. Two ticks that saw the same wake value
    // therefore ran in one wake-up.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &counting, [&] { ++wake; });
    std::vector<int> poll_wakes, lyric_wakes;
    poll.tick = [&] { poll_wakes.push_back(wake); };
    lyric.tick = [&] { lyric_wakes.push_back(wake); };
    show();
    poll.set_tick_interval(100);
    platform.delay_with_events(45);
    // The two timers now start 45 ms apart with equal periods. The checks below expect the
    // platform to bring them into the same wake-ups all the same.
    lyric.set_tick_interval(100);  // half a period later
    // Two seconds is about 20 periods. Only the last five lyric ticks are checked, leaving the
    // earlier ones time to fall into step.
    platform.delay_with_events(2000);
    ASSERT_GE(lyric_wakes.size(), 5u);
    for (std::size_t i = lyric_wakes.size() - 5; i < lyric_wakes.size(); ++i)
        EXPECT_NE(std::find(poll_wakes.begin(), poll_wakes.end(), lyric_wakes[i]), poll_wakes.end()) << "tick " << i;

    // A handler busy for three periods gets one tick late, not the three it missed.
    lyric.set_tick_interval(0);
    // poll keeps its 100 ms interval. Only its record and its handler change.
    poll_wakes.clear();
    poll.tick = [&] {
        poll_wakes.push_back(wake);
        // Only the first tick blocks, for 350 ms, which is three and a half periods. A timer that
        // made up missed ticks would add three or more.
        if (poll_wakes.size() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(350));
    };
    // The wait returns only after the blocking handler does. One catch-up tick after it is
    // allowed, hence the range of 1 to 2.
    platform.delay_with_events(150);
    EXPECT_GE(poll_wakes.size(), 1u);
    EXPECT_LE(poll_wakes.size(), 2u);
}

TEST_F(Platform, ShowingAWindowGivesItAHandleAndItsFormSize) {
    // The title goes through the model's Text encoding, and it must come back on the widget as the
    // same characters.
    window->set_title(text_from_utf8("沐风音乐播放器"));
    WindowWidget* w = show();
    ASSERT_NE(w, nullptr);
    // A handle of 0 would mean the window has none.
    EXPECT_NE(window->handle(), 0);
    // The client widget holds the form's size. The outer widget adds client_top for the caption
    // that the frameless window draws itself.
    EXPECT_EQ(w->client()->size(), QSize(360, 422));
    EXPECT_EQ(w->height(), 422 + WindowWidget::client_top);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("沐风音乐播放器"));
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
}

TEST_F(Platform, UserResizeRaisesResizedButModelWritesDoNot) {
    std::vector<std::pair<int, int>> sizes;
    window->resized = [&] { sizes.emplace_back(window->width(), window->height()); };
    WindowWidget* w = show();
    // Resizing the outer widget leaves 600 for the client once client_top is taken off. resized
    // then reports the model's client size, not the outer height.
    w->resize(500, 600 + WindowWidget::client_top);
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{500, 600}}));
    // A model write reaches the widget but raises no resized event, so the list still holds only
    // the one user resize.
    window->set_width(400);
    EXPECT_EQ(w->width(), 400);
    EXPECT_EQ(sizes.size(), 1u);
}

TEST_F(Platform, CaptionCloseRaisesDestroyingOnceWhileItsTimersStillTick) {
    auto& timer = add<Timer>(ControlType::Timer, "PollTimer", {});
    timer.set_tick_interval(5);
    int ticks = 0, destroyed = 0;
    // It starts true, so the check fails if destroying reports the widget as still visible.
    bool shown_during_destroying = true;
    timer.tick = [&] { ++ticks; };
    auto& label = add<Label>(ControlType::Label, "TimeLabel", {0, 0, 80, 16});
    WindowWidget* w = show();
    window->destroying = [&] {
        ++destroyed;
        shown_during_destroying = w->isVisible();
        // No events ran between show and the click, so any tick counted comes from this wait
        // inside destroying.
        platform.delay_with_events(40);  // the fade waits like this
    };
    // The rect is in the outer widget's coordinates, which is what click expects.
    QRect close = w->caption_button_rect(WindowWidget::CaptionButton::Close);
    // The whole close, the destroying handler included, runs inside this click before it returns.
    click(w, close.center());
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(shown_during_destroying);
    EXPECT_GT(ticks, 0);
    // After the close the platform maps the window to no widget, and the count of open windows
    // drops to 0.
    EXPECT_EQ(platform.widget_of(*window), nullptr);
    EXPECT_EQ(platform.open_window_count(), 0);
    // Gone: later writes and a second close do nothing.
    int after = ticks;
    // The label's widget is gone, so this write changes only the model.
    label.set_caption(Text("x"));
    platform.close_window(*window);
    process_events();
    // Any tick of the closed window's timer would raise ticks above after.
    platform.delay_with_events(20);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(ticks, after);
}

TEST_F(Platform, DraggingTheCaptionMovesAndAnEdgeResizesTheWindow) {
    // The offscreen platform has no window manager to do it, so the window does it by hand.
    int resizes = 0;
    window->resized = [&] { ++resizes; };
    WindowWidget* w = show();
    QPoint start = w->pos();
    // The press lands in the caption band above client_top, where a drag moves the window.
    send_mouse(w, QEvent::MouseButtonPress, {60, 15});
    send_mouse(w, QEvent::MouseMove, {90, 35}, Qt::LeftButton);
    send_mouse(w, QEvent::MouseButtonRelease, {90, 35});
    // The move of (30, 20) carries over one for one to the window's position.
    EXPECT_EQ(w->pos(), start + QPoint(30, 20));
    EXPECT_EQ(window->left(), start.x() + 30);
    EXPECT_EQ(window->top(), start.y() + 20);
    // Moving alone raises no resized event.
    EXPECT_EQ(resizes, 0);

    // Two px inside the bottom right corner lies on the resize edge.
    QPoint corner(w->width() - 2, w->height() - 2);
    send_mouse(w, QEvent::MouseButtonPress, corner);
    // Dragging by (140, 178) turns the 360 x 422 client into 500 x 600. The model's size is the
    // client's, so client_top does not enter.
    send_mouse(w, QEvent::MouseMove, corner + QPoint(140, 178), Qt::LeftButton);
    send_mouse(w, QEvent::MouseButtonRelease, corner + QPoint(140, 178));
    EXPECT_EQ(window->width(), 500);
    EXPECT_EQ(window->height(), 600);
    EXPECT_GE(resizes, 1);
}

TEST_F(Platform, FatalErrorShowsItsBoxCaptionedErrorAndRunsNoFurtherHandler) {
    auto& timer = add<Timer>(ControlType::Timer, "PollTimer", {});
    timer.set_tick_interval(5);
    int ticks = 0, posted = 0;
    timer.tick = [&] { ++ticks; };
    show();
    // Letting the timer tick first proves it was running, so its standing still later means
    // something.
    platform.delay_with_events(20);
    ASSERT_GT(ticks, 0);
    struct Ended {};
    // The hook throws instead of ending the process, so the test gets control back after the box.
    // Ended is local, so nothing else catches it.
    set_fatal_error_exit([] { throw Ended{}; });
    QString title, text;
    int ticks_at_box = -1;
    when_modal<SkinMessageBox>([&](SkinMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        ticks_at_box = ticks;
        // A task posted while the box is up must not run. posted staying 0 shows that the box's
        // loop holds posted work back.
        platform.post([&] { ++posted; });
        // The single shot is tied to box, so it dies with it. 50 ms gives the 5 ms timer about ten
        // chances to tick.
        QTimer::singleShot(50, box, [box] { box->button()->click(); });
    });
    EXPECT_THROW(fatal_runtime_error(text_from_utf8("载入启动窗口失败")), Ended);
    // This resets the hook, so the throwing exit does not outlive this test.
    set_fatal_error_exit(nullptr);
    EXPECT_EQ(title, QStringLiteral("错误"));
    // The box adds a fixed prefix before the message that was passed in, which the next check
    // finds.
    EXPECT_TRUE(text.startsWith(QStringLiteral("运行时出错!"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("载入启动窗口失败")));
    // While the box was up (50 ms), the 5 ms timer did not tick and nothing posted ran.
    EXPECT_EQ(ticks, ticks_at_box);
    EXPECT_EQ(posted, 0);
}

TEST_F(Platform, ClosingTheStartWindowClosesTheOthers) {
    show();
    // The second window lives on the stack. Closing the start window must destroy it too, before
    // it goes out of scope.
    Window settings("SettingsWindow", "设置窗口");
    settings.set_geometry(50, 50, 291, 182);
    bool settings_destroyed = false;
    settings.destroying = [&] { settings_destroyed = true; };
    platform.show_window(settings);
    platform.show_window(settings);  // already open: only brought to the front
    EXPECT_EQ(platform.open_window_count(), 2);
    // Closing the start window runs the other window's destroying handler synchronously, within
    // this call.
    platform.close_window(*window);
    EXPECT_TRUE(settings_destroyed);
    EXPECT_EQ(platform.open_window_count(), 0);
    // This runs the deferred deletes of both windows' widgets while settings still exists.
    process_events();
}

TEST_F(Platform, AWindowModelDroppedByItsDestroyingHandlerIsLetGo) {
    show();
    auto settings = std::make_unique<Window>("SettingsWindow", "设置窗口");
    settings->set_geometry(50, 50, 291, 182);
    // add returns the control as a Control, so the cast recovers the Timer that was just made.
    auto& timer = static_cast<Timer&>(settings->add(std::make_unique<Timer>(ControlType::Timer, "T", "T")));
    timer.set_tick_interval(5);
    settings->add(std::make_unique<Label>(ControlType::Label, "L", "L"));
    platform.show_window(*settings);
    // The handler frees the model that is being closed. The platform must not touch it once the
    // handler returns.
    settings->destroying = [&] { settings.reset(); };
    platform.close_window(*settings);
    EXPECT_EQ(settings, nullptr);
    // Ticks of the 5 ms timer that are still queued must find the model gone and call nothing.
    platform.delay_with_events(20);  // its timer's ticks find nothing to call
    process_events();
    // Only the start window from show stays open.
    EXPECT_EQ(platform.open_window_count(), 1);
}

// The colour the window's caption bar shows at the middle of its title area.
QRgb caption_colour(QWidget* w) {
    // For the 360 wide main window this samples x = 160, and y is 6 px below the caption's half
    // height. Both points lie inside the caption bar.
    return w->grab().toImage().pixel(w->width() / 2 - 20, skin::kCaptionHeight / 2 + 6);
}

TEST_F(Platform, MessageBoxIsSkinnedModalToTheMainWindowAndCentredOnIt) {
    WindowWidget* main = show();
    // The main window is moved, so the centring check tests a known place rather than where the
    // window happened to open.
    main->move(120, 90);
    // Everything is recorded inside the modal, because the box is gone once message_box returns.
    // Each default is the opposite of what is expected, so a handler that never ran fails the
    // checks.
    struct Seen {
        QString title, text;
        QStringList buttons;
        bool frameless = false, minimise = true, maximise = true;
        Qt::WindowModality modality = Qt::NonModal;
        QWidget* parent = nullptr;
        QPoint centre;
        QRgb caption = 0;
    } seen;
    when_modal<SkinMessageBox>([&](SkinMessageBox* box) {
        seen.title = box->windowTitle();
        seen.text = box->text();
        // Every button's text is gathered, so an extra button shows up in the list comparison.
        for (auto* b : box->findChildren<QAbstractButton*>()) seen.buttons << b->text();
        seen.frameless = box->windowFlags() & Qt::FramelessWindowHint;
        seen.minimise = box->windowFlags() & Qt::WindowMinimizeButtonHint;
        seen.maximise = box->windowFlags() & Qt::WindowMaximizeButtonHint;
        seen.modality = box->windowModality();
        seen.parent = box->parentWidget();
        seen.centre = box->frameGeometry().center();
        seen.caption = caption_colour(box);
        // Clicking the one button closes the box and lets message_box return.
        box->button()->click();
    });
    // The message holds a CRLF. The box shows it as a single LF, as the next checks expect.
    platform.message_box(text_from_utf8("不支持的音乐文件格式：\r\n/home/u/歌.flac"), text_from_utf8("提示"));
    EXPECT_EQ(seen.title, QStringLiteral("提示"));
    EXPECT_EQ(seen.text, QStringLiteral("不支持的音乐文件格式：\n/home/u/歌.flac"));
    EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("确定")});
    EXPECT_TRUE(seen.frameless);
    EXPECT_FALSE(seen.minimise);
    EXPECT_FALSE(seen.maximise);
    EXPECT_EQ(seen.modality, Qt::WindowModal);
    EXPECT_EQ(seen.parent, main);
    // The two centres may differ by up to 2 px, which allows for rounding on odd sizes.
    EXPECT_LE((seen.centre - main->frameGeometry().center()).manhattanLength(), 2);
    // The skin's caption bar, not a plain one.
    EXPECT_EQ(seen.caption, caption_colour(main));
}

TEST_F(Platform, MessageBoxClosesByEnterEscapeItsButtonOrItsCaption) {
    show();
    // Each entry names a way of closing for SCOPED_TRACE, along with the action that performs it.
    const std::pair<const char*, std::function<void(SkinMessageBox*)>> ways[] = {
        {"Return", [](SkinMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }},
        {"Enter", [](SkinMessageBox* box) { QTest::keyClick(box, Qt::Key_Enter); }},
        {"Escape", [](SkinMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }},
        {"button", [](SkinMessageBox* box) { click(box->button(), box->button()->rect().center()); }},
        {"caption close", [](SkinMessageBox* box) { click(box, box->close_button_rect().center()); }},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        bool up = false;
        // The init-capture copies the action into the lambda, so the poll's copy does not depend
        // on the loop variable.
        when_modal<SkinMessageBox>([&, close = close](SkinMessageBox* box) {
            up = box->isVisible();
            close(box);
        });
        // message_box blocks until the action closes the box.
        platform.message_box(text_from_utf8("请先等待列表加载完毕"), text_from_utf8("提示"));
        EXPECT_TRUE(up);
        // No modal is left over, so the next pass's poll cannot find a stale box.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(Platform, ADropOfSeveralFilesShowsOneBoxAfterAnother) {
    auto& target = add<DropTarget>(ControlType::DropTarget, "WindowDropTarget", {});
    // register_window makes the window take drops. The sibling drop test checks this through
    // acceptDrops.
    target.register_window();
    // As the player's drop handler does: one box per refused path, in order.
    target.files_dropped = [&](const Text& dropped) {
        const std::string all = utf8_from_text(dropped);
        // For "/m/a.txt\r\n/m/b.flac\r\n", at = 0 finds end = 8 and yields "/m/a.txt", then at =
        // 10. A single path without a trailing CRLF would yield no box.
        for (std::size_t at = 0, end; (end = all.find("\r\n", at)) != std::string::npos; at = end + 2)
            platform.message_box(text_from_utf8(all.substr(at, end - at)), text_from_utf8("提示"));
    };
    WindowWidget* w = show();
    QStringList shown;
    int most_open = 0;
    std::function<void()> next;
    // next arms the poll for the following box before closing the current one, because the
    // handler's next message_box call starts as soon as this one returns.
    next = [&] {
        when_modal<SkinMessageBox>([&](SkinMessageBox* box) {
            shown << box->text();
            const auto tops = QApplication::topLevelWidgets();
            // This counts the visible SkinMessageBox top levels. A maximum of 1 shows that no two
            // boxes were ever up together.
            most_open = std::max<int>(most_open, std::count_if(tops.begin(), tops.end(), [](QWidget* t) {
                                          return dynamic_cast<SkinMessageBox*>(t) && t->isVisible();
                                      }));
            // Only three boxes are expected, so no poll is armed after the third.
            if (shown.size() < 3) next();
            QTest::keyClick(box, Qt::Key_Return);
        });
    };
    next();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/m/a.txt"), QUrl::fromLocalFile("/m/b.flac"), QUrl::fromLocalFile("/m/c.ogg")});
    // A drag enter comes before the drop, as it would in a real drag.
    QDragEnterEvent enter(QPoint(50, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    QDropEvent drop(QPointF(50, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &drop);
    process_events();
    // The three paths appear in drop order, each as its own box text.
    EXPECT_EQ(shown, (QStringList{"/m/a.txt", "/m/b.flac", "/m/c.ogg"}));
    EXPECT_EQ(most_open, 1);
}

TEST_F(Platform, FileDialogStartsInPicturesThenInTheLastFolderCentredOnItsWindowAndWide) {
    QTemporaryDir home;
    // The folder names hold non-ASCII characters and a space, so path handling is exercised.
    const QString pictures = home.filePath(QStringLiteral("图片")), other = home.filePath(QStringLiteral("壁纸 2"));
    QDir().mkpath(pictures);
    QDir().mkpath(other);
    const QString chosen = other + QStringLiteral("/海.png");
    // A real file must exist to be chosen.
    QImage(4, 4, QImage::Format_RGB32).save(chosen);
    QDir().mkpath(home.filePath(QStringLiteral("config")));
    // The XDG user-dirs file under XDG_CONFIG_HOME names the Pictures folder. This makes the
    // pictures folder point into the temporary home.
    QFile dirs(home.filePath(QStringLiteral("config/user-dirs.dirs")));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write(("XDG_PICTURES_DIR=\"" + pictures + "\"\n").toUtf8());
    dirs.close();
    // The old value and whether it was set at all are kept, so it can be restored exactly after
    // the test.
    const bool had_config = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QByteArray old_config = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));

    show();
    Window settings("SettingsWindow", "设置窗口");
    settings.set_geometry(250, 190, 291, 182);  // room on the 800 x 600 test screen to centre on it
    auto& dialog = static_cast<FileDialog&>(
        settings.add(std::make_unique<FileDialog>(ControlType::FileDialog, "ImageFileDialog", "通用对话框1")));
    platform.show_window(settings);
    // owner is the widget that the dialog should be parented to and centred on.
    QWidget* owner = platform.widget_of(settings);

    QString first_folder, second_folder;
    QPoint centre;
    QSize size;
    QWidget* parent = nullptr;
    when_modal<QFileDialog>([&](QFileDialog* box) {
        first_folder = box->directory().absolutePath();
        centre = box->frameGeometry().center();
        size = box->size();

        parent = box->parentWidget();
        choose(box, chosen);
    });
    // The first opening has no earlier folder, so it starts in Pictures. Choosing the file makes
    // open_file_dialog return true.
    ASSERT_TRUE(platform.open_file_dialog(dialog));
    // Only the file name is cleared. The second opening must still start in the folder of the last
    // file chosen.
    dialog.dialog_file_name = {};  // a new opening of the settings window
    when_modal<QFileDialog>([&](QFileDialog* box) {
        second_folder = box->directory().absolutePath();
        // Rejecting makes open_file_dialog return false.
        box->reject();
    });
    EXPECT_FALSE(platform.open_file_dialog(dialog));
    // The environment is restored before the checks run.
    if (had_config)
        qputenv("XDG_CONFIG_HOME", old_config);
    else
        qunsetenv("XDG_CONFIG_HOME");
    // The settings window is closed before it goes out of scope.
    platform.close_window(settings);

    EXPECT_EQ(first_folder, QDir(pictures).absolutePath());
    EXPECT_EQ(second_folder, QDir(other).absolutePath());
    EXPECT_EQ(parent, owner);
    // The centre may be off by up to 4 px.
    EXPECT_LE((centre - owner->frameGeometry().center()).manhattanLength(), 4);
    // The dialog must open at least 700 x 450, whatever its default size would be.
    EXPECT_GE(size.width(), 700);
    EXPECT_GE(size.height(), 450);
}

TEST_F(Platform, FileDialogShowsTitleAndFiltersAndReturnsTheChosenPath) {
    QTemporaryDir dir;
    QString chosen = dir.filePath(QStringLiteral("背景.png"));
    QImage(4, 4, QImage::Format_RGB32).save(chosen);
    // This dialog belongs to no window, so it opens with no owner.
    FileDialog dialog(ControlType::FileDialog, "ImageFileDialog", "通用对话框1");
    dialog.dialog_title = text_from_utf8("选择图片");
    // The filter is a description and its patterns, split by '|'. The ';'-separated patterns
    // become Qt's space-separated list in parentheses after the description.
    dialog.dialog_filter = text_from_utf8("图片文件（*.png, *.jpg）|*.png;*.jpg");
    QString title;
    QStringList filters;
    when_modal<QFileDialog>([&](QFileDialog* box) {
        title = box->windowTitle();
        filters = box->nameFilters();
        choose(box, chosen);
    });
    ASSERT_TRUE(platform.open_file_dialog(dialog));
    EXPECT_EQ(title, QStringLiteral("选择图片"));
    EXPECT_EQ(filters, QStringList{QStringLiteral("图片文件（*.png, *.jpg） (*.png *.jpg)")});
    // The chosen path comes back converted to Text in the model's encoding.
    EXPECT_EQ(dialog.dialog_file_name, from_qstring(chosen));

    // Cancel: false, and the file name stays.
    when_modal<QFileDialog>([](QFileDialog* box) { box->reject(); });
    EXPECT_FALSE(platform.open_file_dialog(dialog));
    // Cancelling leaves the earlier choice in dialog_file_name.
    EXPECT_EQ(dialog.dialog_file_name, from_qstring(chosen));
}

TEST_F(Platform, PicturesDecodeOrNot) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // This writes a real 3 x 3 PNG into memory for the positive case.
    QImage(3, 3, QImage::Format_ARGB32).save(&buffer, "PNG");
    EXPECT_TRUE(platform.picture_decodes(Bytes(reinterpret_cast<const std::uint8_t*>(png.data()), png.size())));
    EXPECT_FALSE(platform.picture_decodes(Bytes::of("not a picture")));
    // Empty input counts as not decoding, just like junk bytes.
    EXPECT_FALSE(platform.picture_decodes(Bytes()));
}

TEST_F(Platform, WithoutADeviceFactoryTheDeviceOpensNothing) {
    // Even without a factory a device is returned, and it is never null.
    auto device = platform.create_media_device();
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->open(Text("/music/a.mp3")));
    // A position of -1 means no medium is open.
    EXPECT_EQ(device->position_ms(), -1);
}

}  // namespace
}  // namespace mf::qt
