// Forms as data: parsing, building a window with its form values, and the fatal
// run-time error for a form that is malformed or names what does not exist.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>

#include "runtime/forms.h"
#include "support/printers.h"
#include "support/sim_platform.h"
#include "text/encoding.h"

namespace mf {
namespace {

// Thrown by the fatal-error exit hook instead of ending the process, so a test can catch a fatal
// error with EXPECT_THROW.
struct FatalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Catches fatal run-time errors as exceptions and keeps the box's caption and text.
class FatalErrors : public ::testing::Test {
protected:
    // The box hook records the caption and the text, and the exit hook throws, so a fatal error
    // becomes a catchable exception that carries what the box would have shown. The registered
    // picture lets a form line name TestIcon.
    void SetUp() override {
        set_fatal_error_box([this](const Text& caption, const Text& text) {
            this->caption = caption;
            this->text = text;
        });
        set_fatal_error_exit([] { throw FatalError("fatal"); });
        register_picture("TestIcon", Bytes::of("\x89PNG\r\n\x1a\nicon"));
    }
    // Both hooks are cleared so that no later test inherits them.
    void TearDown() override {
        set_fatal_error_box(nullptr);
        set_fatal_error_exit(nullptr);
    }
    Text caption, text;
    test::SimPlatform platform;
};

// Each control line gives the type, name, form name, left, top, width and height, then key=value
// properties. Values may be quoted with backslash escapes, and a quote may enclose the whole
// key=value pair, as on the dialog line.
const char* const kForm = R"(# a test form
window MainWindow 主窗口 50 50 360 422 Title=沐风音乐播放器
Timer PollTimer 时钟3 200 368 24 24 TickInterval=100
Label DropHintLabel 标签EX8 16 266 328 22 Caption="将歌曲拖入窗口 即可添加" Alpha=255
GroupBox NowPlayingGroup 分组框EX1 16 16 328 120 Alpha=200
Label LyricCurrentLabel 标签EX6 10 48 310 16 parent=NowPlayingGroup Caption="say \"hi\" \\o/" TextColor=0xC06000
Label LoadingLabel 标签EX3 96 232 160 24 Caption=正在载入音乐：0 ElementVisible=false
Slider VolumeSlider 滑块条EX2 256 88 64 24 Minimum=0 Maximum=100 Position=150 BandEnd=1
PictureButton PlayPauseButton 播放暂停按钮 164 88 24 24 Picture=TestIcon
WindowSkin MainSkin 窗口EX1 0 0 10 10 BackgroundPicture=ref:0x01020304 PlainBackground=0
MediaPlay MediaPlayer 媒体播放1 296 368 24 24
List PlaylistView 超级列表框EX1 16 144 328 240
CheckBox LoopPlayCheck 选择框EX1 56 64 80 16 Caption=循环播放 CheckState=true
FileDialog ImageFileDialog 通用对话框1 0 0 0 0 DialogTitle=选择图片 "DialogFilter=图片|*.png;*.jpg"
DropTarget WindowDropTarget 拖放对象1 224 368 24 24
Button SettingsButton 按钮EX2 16 390 328 24 Caption=设置 Disabled=true
)";

TEST_F(FatalErrors, BuildsTheWindowWithItsFormValues) {
    auto window = build_window(parse_form(kForm), platform);
    EXPECT_EQ(window->name(), "MainWindow");
    EXPECT_EQ(window->form_name(), "主窗口");
    EXPECT_EQ(window->title(), text_from_utf8("沐风音乐播放器"));
    EXPECT_EQ(window->width(), 360);
    ASSERT_EQ(window->controls().size(), 14u);
    // The window line is not counted: fourteen control lines give fourteen controls, in form
    // order.
    EXPECT_EQ(window->controls()[0]->name(), "PollTimer") << "controls keep the form's order";

    EXPECT_EQ(window->get<Timer>("PollTimer").tick_interval(), 100);
    auto& hint = window->get<Label>("DropHintLabel");
    EXPECT_EQ(hint.caption(), text_from_utf8("将歌曲拖入窗口 即可添加"));
    EXPECT_EQ(hint.alpha(), 255);
    auto& lyric = window->get<Label>("LyricCurrentLabel");
    EXPECT_EQ(lyric.caption(), Text("say \"hi\" \\o/"));
    // 0xC06000 is 12,607,488 in decimal: 12 × 1,048,576 plus 6 × 4,096.
    EXPECT_EQ(lyric.text_color(), 12607488);
    EXPECT_EQ(lyric.parent(), &window->control("NowPlayingGroup"));
    EXPECT_EQ(lyric.left(), 10);
    EXPECT_FALSE(window->get<Label>("LoadingLabel").element_visible());
    auto& volume = window->get<Slider>("VolumeSlider");
    EXPECT_EQ(volume.position(), 100) << "the form's position is clamped to its range";
    EXPECT_EQ(volume.band_end(), 1);
    EXPECT_EQ(window->get<PictureButton>("PlayPauseButton").picture(), *find_picture("TestIcon"));
    EXPECT_EQ(window->get<WindowSkin>("MainSkin").background_picture(), (Bytes{4, 3, 2, 1}));
    auto& media = window->get<MediaPlayControl>("MediaPlayer");
    EXPECT_NE(dynamic_cast<test::SimMediaDevice*>(&media.media.device()), nullptr)
        << "the media control's device comes from the platform";
    EXPECT_TRUE(window->get<CheckBox>("LoopPlayCheck").check_state());
    auto& dialog = window->get<FileDialog>("ImageFileDialog");
    EXPECT_EQ(dialog.dialog_filter, text_from_utf8("图片|*.png;*.jpg"));
    EXPECT_TRUE(window->get<Button>("SettingsButton").disabled());
    EXPECT_EQ(window->find("Nothing"), nullptr);
}

TEST_F(FatalErrors, MalformedFormsAndMissingControlsAreFatal) {
    const std::string window = "window W w 0 0 10 10\n";
    const std::pair<const char*, std::string> cases[] = {
        {"no window line", "Label L l 0 0 1 1\n"},
        {"two window lines", window + window},
        {"unknown type", window + "Gauge G g 0 0 1 1\n"},
        {"too few numbers", window + "Label L l 0 0 1\n"},
        {"not a number", window + "Label L l 0 0 1 x\n"},
        {"unterminated quote", window + "Label L l 0 0 1 1 Caption=\"abc\n"},
        {"not key=value", window + "Label L l 0 0 1 1 Caption\n"},
        {"repeated name", window + "Label L l 0 0 1 1\nLabel L l2 0 0 1 1\n"},
        {"unknown property", window + "Label L l 0 0 1 1 Position=3\n"},
        {"bad flag", window + "Label L l 0 0 1 1 ElementVisible=yes\n"},
        {"unregistered picture", window + "PictureButton P p 0 0 1 1 Picture=NoSuchIcon\n"},
        {"parent is missing", window + "Label L l 0 0 1 1 parent=Group\n"},
        {"parent is no group box", window + "Label A a 0 0 1 1\nLabel L l 0 0 1 1 parent=A\n"},
    };
    for (const auto& [name, form] : cases) {
        // Caption and text are reset each round so that a box left by an earlier case cannot
        // satisfy this one. Each malformed form must throw, show the error caption and begin its
        // text with the run-time error heading.
        caption = text = Text();
        EXPECT_THROW(build_window(parse_form(form), platform), FatalError) << name;
        EXPECT_EQ(caption, text_from_utf8("错误")) << name;
        EXPECT_EQ(text.view().substr(0, text_from_utf8("运行时出错!").length()), text_from_utf8("运行时出错!").view())
            << name;
    }

    // A valid form still reaches the fatal error when code asks for a control by a missing name or
    // as the wrong type.
    auto built = build_window(parse_form(window + "Label L l 0 0 1 1\n"), platform);
    EXPECT_THROW(built->control("Missing"), FatalError);
    EXPECT_THROW(built->get<Slider>("L"), FatalError) << "a control of another type";
}

TEST_F(FatalErrors, LoadingRaisesCreationCompleteThenResizedWithTheHandleSet) {
    auto window = build_window(parse_form("window W w 0 0 10 10\n"), platform);
    std::vector<std::string> events;
    // The handler turns window->handle() != 0 into 1, so a 1 in the first event proves the handle
    // exists before creation_complete runs.
    window->creation_complete = [&] { events.push_back("created, handle " + std::to_string(window->handle() != 0)); };
    window->resized = [&] { events.push_back("resized"); };
    load_window(platform, *window);
    EXPECT_EQ(events, (std::vector<std::string>{"created, handle 1", "resized"}));
}

TEST(FatalErrorDeathTest, ShowsTheBoxAndEndsWithExitCodeMinusOne) {
    // The threadsafe style runs the death test in a freshly started child, which suits a process
    // that already has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code 255 is -1 as an 8-bit status. The pattern is anchored at both ends, so the
    // atexit line may not appear: after printing the box, the fatal error must end the process
    // without running registered exit routines.
    EXPECT_EXIT(
        {
            set_fatal_error_box([](const Text& caption, const Text& text) {
                std::fprintf(stderr, "box %s|%s", utf8_from_text(caption).c_str(), utf8_from_text(text).c_str());
            });
            std::atexit([] { std::fprintf(stderr, "exit routine ran"); });
            fatal_runtime_error(text_from_utf8("载入启动窗口失败"));
        },
        ::testing::ExitedWithCode(255), "^box 错误\\|运行时出错!\n载入启动窗口失败$");
}

TEST(ImageGroup, HandlesAreDistinctAndLiveWithTheGroup) {
    test::SimPlatform platform;
    auto decodes = [&](const Bytes& b) { return platform.picture_decodes(b); };
    const Bytes png = Bytes::of("\x89PNG\r\n\x1a\n...."), ico = Bytes::of(std::string("\0\0\1\0....", 8));
    ImageGroup a(decodes), b(decodes);
    a.create();
    b.create();
    // load_from_bytes returns the 1-based index the picture got. Index 1 into an empty group gives
    // 1, and index 5 with one picture appends as 2. Bytes the platform cannot decode give -1 and
    // add nothing.
    EXPECT_EQ(a.load_from_bytes(png, 1), 1);
    EXPECT_EQ(a.load_from_bytes(ico, 5), 2) << "an index past the count appends";
    EXPECT_EQ(a.load_from_bytes(Bytes::of("plain text"), 3), -1);
    EXPECT_EQ(b.load_from_bytes(png, 1), 1);
    // Handles are unique across groups, not just within one, and are never 0 or -1, which handle()
    // returns for indexes out of range.
    std::set<int> handles{a.handle(1), a.handle(2), b.handle(1)};
    EXPECT_EQ(handles.size(), 3u);
    EXPECT_FALSE(handles.count(0) || handles.count(-1));
    EXPECT_EQ(a.handle(0), -1);
    EXPECT_EQ(a.handle(3), -1);
    EXPECT_EQ(*ImageGroup::picture_of_handle(a.handle(2)), ico);

    // picture_of_handle is a static lookup. After a is destroyed its old handle finds nothing,
    // while b's handle still resolves.
    int gone = a.handle(1);
    a.destroy();
    EXPECT_EQ(a.count(), 0);
    EXPECT_EQ(ImageGroup::picture_of_handle(gone), nullptr);
    EXPECT_NE(ImageGroup::picture_of_handle(b.handle(1)), nullptr);
}

}  // namespace
}  // namespace mf
