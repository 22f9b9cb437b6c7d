#include <iterator>
#include <map>
#include <set>
#include <string>

#include "player_fixture.h"

namespace mf::test {
namespace {

struct Rect {
    int x, y, w, h;
    bool overlaps(const Rect& o) const {
        return w > 0 && h > 0 && o.w > 0 && o.h > 0 && x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
};

struct LayoutCase {
    int W, H;
    int group_width, now_playing_width, time_left, lyric_width, list_width, list_height;
    int settings_width, settings_top, volume_caption_left, volume_left, progress_width, play_left, stop_left;
};

TEST_F(PlayerTest, LayoutFollowsTheWindowSize) {
    start();
    const LayoutCase cases[] = {
        {360, 422, 328, 220, 230, 310, 328, 240, 328, 392, 224, 254, 120, 164, 192},
        {500, 600, 468, 360, 370, 450, 468, 418, 468, 570, 364, 394, 260, 304, 332},
        // Too small: negative sizes are written as 0, the rest follows from them.
        {100, 100, 68, 0, 10, 50, 68, 0, 68, 70, -36, -6, 0, 44, 72},
    };
    MainWindowUi& u = ui();
    for (const auto& c : cases) {
        u.MainWindow.user_resize(c.W, c.H);
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
        EXPECT_EQ(u.NowPlayingGroup.width(), c.group_width);
        EXPECT_EQ(u.NowPlayingLabel.width(), c.now_playing_width);
        EXPECT_EQ(u.TimeLabel.left(), c.time_left);
        EXPECT_EQ(u.LyricCurrentLabel.width(), c.lyric_width);
        EXPECT_EQ(u.LyricNextLabel.width(), c.lyric_width);
        EXPECT_EQ(u.PlaylistView.width(), c.list_width);
        EXPECT_EQ(u.PlaylistView.height(), c.list_height);
        EXPECT_EQ(u.SettingsButton.width(), c.settings_width);
        EXPECT_EQ(u.SettingsButton.top(), c.settings_top);
        EXPECT_EQ(u.VolumeCaption.left(), c.volume_caption_left);
        EXPECT_EQ(u.VolumeSlider.left(), c.volume_left);
        EXPECT_EQ(u.ProgressSlider.width(), c.progress_width);
        EXPECT_EQ(u.PlayPauseButton.left(), c.play_left);
        EXPECT_EQ(u.StopButton.left(), c.stop_left);
    }
}

TEST_F(PlayerTest, TheFirstLayoutRunsAtStartUp) {
    start();
    // The form places these differently; the start-up layout moves them.
    EXPECT_EQ(ui().NowPlayingLabel.width(), 220);
    EXPECT_EQ(ui().TimeLabel.left(), 230);
    EXPECT_EQ(ui().SettingsButton.top(), 392);
    EXPECT_EQ(ui().VolumeSlider.left(), 254);
}

// Every drawn control's rectangle in window coordinates, by name.
std::map<std::string, Rect> control_rects(const Window& w) {
    std::map<std::string, Rect> rects;
    for (const auto& c : w.controls()) {
        switch (c->type()) {
        case ControlType::Timer:
        case ControlType::MediaPlay:
        case ControlType::DropTarget:
        case ControlType::WindowSkin:
            continue;
        default:
            break;
        }
        Rect r{c->left(), c->top(), c->width(), c->height()};
        if (const Control* group = c->parent()) r.x += group->left(), r.y += group->top();
        rects[c->name()] = r;
    }
    return rects;
}

std::set<std::pair<std::string, std::string>> overlapping_pairs(const Window& w) {
    std::set<std::pair<std::string, std::string>> pairs;
    const auto rects = control_rects(w);
    for (auto a = rects.begin(); a != rects.end(); ++a)
        for (auto b = std::next(a); b != rects.end(); ++b) {
            // A group box holds its controls; they lie on it, not over another control.
            const Control* ca = w.find(a->first);
            const Control* cb = w.find(b->first);
            if (ca->parent() == cb || cb->parent() == ca) continue;
            if (a->second.overlaps(b->second)) pairs.emplace(a->first, b->first);
        }
    return pairs;
}

TEST_F(PlayerTest, AtItsMinimumSizeTheLayoutPutsNoControlOverAnother) {
    start();
    Window& w = ui().MainWindow;
    ASSERT_GT(w.minimum_width(), 0);
    ASSERT_GT(w.minimum_height(), 0);
    // What the form itself lays over another at its own size (the loading and hint
    // labels on the list, the volume caption's last pixels) is meant.
    const auto at_form_size = overlapping_pairs(w);
    w.user_resize(w.minimum_width(), w.minimum_height());
    EXPECT_EQ(overlapping_pairs(w), at_form_size);
    EXPECT_GE(ui().ProgressSlider.width(), 40);
    // One pixel less either way and something lands on something else.
    w.user_resize(w.minimum_width(), w.minimum_height() - 1);
    EXPECT_NE(overlapping_pairs(w), at_form_size);
    EXPECT_LT(w.minimum_width(), 360);
    EXPECT_LT(w.minimum_height(), 422);
}

}  // namespace
}  // namespace mf::test
