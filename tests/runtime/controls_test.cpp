// The control models' own rules: slider clamping, check box toggling, the list's
// click rules and its deferred layout, and that property writes raise no event.
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "runtime/list_control.h"
#include "support/printers.h"

namespace mf {
namespace {

// Each case writes the minimum, then the maximum, then the position. The position lands between
// the two bounds, whichever of them is larger: with 10..0, 20 becomes 10 and -3 becomes 0, and
// with 5..5 a write of 9 gives 5.
TEST(Slider, PositionIsClampedToTheRangeInEitherOrder) {
    struct Case {
        int minimum, maximum, written, expected;
    };
    const Case cases[] = {
        {0, 100, 50, 50}, {0, 100, -5, 0}, {0, 100, 101, 100}, {0, 255, 300, 255},
        {0, 255, -1, 0},  {10, 0, 20, 10}, {10, 0, -3, 0},     {5, 5, 9, 5},
    };
    for (const auto& c : cases) {
        Slider s(ControlType::Slider, "S", "s");
        s.set_minimum(c.minimum);
        s.set_maximum(c.maximum);
        s.set_position(c.written);
        EXPECT_EQ(s.position(), c.expected) << c.minimum << ".." << c.maximum << " <- " << c.written;
    }
}

TEST(Slider, WritesRaiseNoEventAndUserMovesRaiseOneEach) {
    Slider s(ControlType::Slider, "S", "s");
    int events = 0, repaints = 0;
    s.position_changed = [&] { ++events; };
    s.changed = [&](Control&, Change) { ++repaints; };
    // These three writes give four change notifications in all, and none of them raises
    // position_changed; the test pins that total.
    s.set_position(40);
    s.set_band_start(40);
    s.set_maximum(30);  // pulls the thumb back into the range
    EXPECT_EQ(s.position(), 30);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(repaints, 4);
    s.set_position(30);  // the same value: nothing to repaint
    EXPECT_EQ(repaints, 4);

    // User moves go through the same clamp. The move to 10 leaves 30 and raises one event, and the
    // repeated 10 raises none. The move to 999 is clamped to the maximum of 30, a move back from
    // 10, which raises the second event.
    s.user_move_to(10);
    s.user_move_to(10);  // no movement, no event
    s.user_move_to(999);
    EXPECT_EQ(events, 2);
    EXPECT_EQ(s.position(), 30);
}

TEST(CheckBox, ClickToggles_ThenRaisesClickedWithTheNewState) {
    CheckBox box(ControlType::CheckBox, "C", "c");
    std::vector<bool> seen;
    box.clicked = [&] { seen.push_back(box.check_state()); };
    // From true, the first click turns the box to false and the handler reads false; the second
    // click reads true, so the handler sees the state after the toggle.
    box.set_check_state(true);  // a write: no event
    box.user_click();
    box.user_click();
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

TEST(Control, NegativeSizesAreWrittenAsZero) {
    Label l(ControlType::Label, "L", "l");
    l.set_width(-10);
    l.set_height(-1);
    EXPECT_EQ(l.width(), 0);
    EXPECT_EQ(l.height(), 0);
    // set_geometry applies the same rule to its width argument.
    l.set_geometry(1, 2, -3, 4);
    EXPECT_EQ(std::tuple(l.left(), l.top(), l.width(), l.height()), std::tuple(1, 2, 0, 4));
}

// A list of `rows` rows and eight text columns.
std::unique_ptr<ListControl> make_list(int rows) {
    // Rows are added deferred and made visible by the final refresh, so each test starts from a
    // list that is already laid out.
    auto list = std::make_unique<ListControl>(ControlType::List, "PlaylistView", "list");
    for (int c = 1; c <= 8; ++c) list->insert_column(c, ListColumn{Text(("col" + std::to_string(c)).c_str()), 30});
    for (int r = 0; r < rows; ++r) list->add_row(true);
    list->refresh();
    return list;
}

// Each value is one recorded handler call. selected is the list's selected row, read at the time
// of the call, so one comparison covers order, position and selection at once.
struct Event {
    char kind;  // 'c' RowClicked, 'd' RowDoubleClicked
    int row, column, selected;
    bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << e.kind << "(" << e.row << "," << e.column << ") sel " << e.selected;
}

TEST(ListControl, ClickRules) {
    // Input: p = press, r = release, d = second press of a double click, at (row, column).
    struct Input {
        char what;
        int row, column;
    };
    struct Case {
        const char* name;
        std::vector<Input> input;
        std::vector<Event> expected;
    };
    // A click needs a press and a release on the same row inside the list; a release in another
    // column of that row still clicks but reports column 0. A double press on a row raises the
    // double click, and the release after it raises no click of its own, while a later ordinary
    // press and release clicks again. With three rows, row 4 and row 0 are outside.
    const std::vector<Case> cases = {
        {"press and release on one cell", {{'p', 2, 3}, {'r', 2, 3}}, {{'c', 2, 3, 2}}},
        {"release in another column of the row", {{'p', 2, 7}, {'r', 2, 6}}, {{'c', 2, 0, 2}}},
        {"release over another row", {{'p', 2, 3}, {'r', 3, 3}}, {}},
        {"release outside the rows", {{'p', 2, 3}, {'r', 0, 3}}, {}},
        {"press outside the rows", {{'p', 0, 3}, {'r', 0, 3}}, {}},
        {"press below the last row", {{'p', 4, 3}, {'r', 4, 3}}, {}},
        {"double click", {{'p', 1, 7}, {'r', 1, 7}, {'d', 1, 7}, {'r', 1, 7}}, {{'c', 1, 7, 1}, {'d', 1, 7, 1}}},
        {"double click, second press outside",
         {{'p', 3, 8}, {'r', 3, 8}, {'d', 0, 8}, {'r', 0, 8}},
         {{'c', 3, 8, 3}}},
        {"a click after a double click counts again",
         {{'d', 2, 1}, {'r', 2, 1}, {'p', 2, 1}, {'r', 2, 1}},
         {{'d', 2, 1, 2}, {'c', 2, 1, 2}}},
    };
    for (const auto& c : cases) {
        auto list_ptr = make_list(3);
        ListControl& list = *list_ptr;
        std::vector<Event> events;
        // The selection is read inside the handler: the press has made it already.
        list.row_clicked = [&](int r, int col) { events.push_back({'c', r, col, list.selected_row()}); };
        list.row_double_clicked = [&](int r, int col) { events.push_back({'d', r, col, list.selected_row()}); };
        for (const auto& in : c.input) {
            if (in.what == 'p') list.user_press(in.row, in.column);
            if (in.what == 'r') list.user_release(in.row, in.column);
            if (in.what == 'd') list.user_double_press(in.row, in.column);
        }
        EXPECT_EQ(events, c.expected) << c.name;
    }
}

TEST(ListControl, RemovingTheClickedRowInTheHandlerThenDoubleClickingTheRowBelow) {
    auto list_ptr = make_list(2);
    ListControl& list = *list_ptr;
    list.set_cell_text(1, 2, "a");
    list.set_cell_text(2, 2, "b");
    std::vector<Text> started;
    list.row_clicked = [&](int, int col) {
        if (col == 8) list.remove_row(list.selected_row());
    };
    list.row_double_clicked = [&](int r, int) { started.push_back(list.cell_text(r, 2)); };
    // Removing the clicked row inside its own handler must leave the list consistent: the row
    // count drops to 1, the selection clears to 0, and row 1 now holds what was row 2, which the
    // double press that follows reaches.
    list.user_press(1, 8);
    list.user_release(1, 8);
    ASSERT_EQ(list.row_count(), 1);
    EXPECT_EQ(list.selected_row(), 0);
    list.user_double_press(1, 8);  // the row that moved up under the pointer
    EXPECT_EQ(started, std::vector<Text>{Text("b")});
}

TEST(ListControl, CellsRowsAndTheHeader) {
    auto list_ptr = make_list(3);
    ListControl& list = *list_ptr;
    list.set_cell_text(2, 2, "path");
    list.set_cell_image(2, 1, 77);
    // Outside the list: nothing changes, reads are empty.
    list.set_cell_text(4, 2, "x");
    list.set_cell_text(2, 9, "x");
    list.set_cell_text(0, 1, "x");
    EXPECT_EQ(list.cell_text(2, 2), Text("path"));
    EXPECT_EQ(list.cell_text(2, 3), Text());
    EXPECT_EQ(list.cell_text(4, 2), Text());
    EXPECT_EQ(list.cell_text(-1, 2), Text());
    EXPECT_EQ(list.cell_image(2, 1), 77);
    EXPECT_EQ(list.cell_image(9, 1), 0);
    // A read of row 0 returns the column title, as the col6 check shows.
    EXPECT_EQ(list.cell_text(0, 6), Text("col6"));

    // Selecting row 3 and then removing row 2 moves the selection to 2. The new row 2 is the old
    // row 3, which had no text, so its cell reads empty. Removing row 5 or row 0 changes nothing.
    list.set_selected_row(3);
    list.remove_row(2);
    EXPECT_EQ(list.row_count(), 2);
    EXPECT_EQ(list.cell_text(2, 2), Text());
    EXPECT_EQ(list.selected_row(), 2) << "the selection moves up with its row";
    list.remove_row(5);
    list.remove_row(0);
    EXPECT_EQ(list.row_count(), 2);
}

TEST(ListControl, ColumnsInsertedAtTheirPosition) {
    ListControl list(ControlType::List, "L", "l");
    // Inserting at a position shifts the columns from there to the right, so b moves to 2 when a
    // is inserted at 1. A position past the end, such as 9 with two columns, appends.
    list.insert_column(1, {Text("b"), 10});
    list.insert_column(1, {Text("a"), 10});
    list.insert_column(9, {Text("c"), 10, ColumnKind::Button, 25, 25});
    ASSERT_EQ(list.column_count(), 3);
    EXPECT_EQ(list.column(1).title, Text("a"));
    EXPECT_EQ(list.column(2).title, Text("b"));
    EXPECT_EQ(list.column(3).kind, ColumnKind::Button);
}

TEST(ListControl, CellsKeepTheirTextsWhenNeighboursChangeAndColumnsComeLater) {
    ListControl list(ControlType::List, "L", "l");
    list.insert_column(1, {Text("a"), 10});
    list.insert_column(2, {Text("c"), 10});
    for (int r = 1; r <= 3; ++r) list.add_row(true);
    list.set_cell_text(2, 1, "first");
    list.set_cell_text(2, 2, "\xD6\xD0third");
    list.set_cell_image(2, 2, 5);
    list.set_cell_text(2, 1, "1");        // shorter: the next cell keeps its text
    list.set_cell_text(3, 2, "long text in row three");
    // The new column 2 pushes the old column 2, with its text and its image, to column 3, as the
    // checks on row 2 show.
    list.insert_column(2, {Text("b"), 10});  // between: every row gets an empty cell
    list.insert_column(9, {Text("d"), 10});  // at the end
    list.set_cell_text(2, 2, "second");
    EXPECT_EQ(list.cell_text(2, 1), Text("1"));
    EXPECT_EQ(list.cell_text(2, 2), Text("second"));
    EXPECT_EQ(list.cell_text(2, 3), Text("\xD6\xD0third"));
    EXPECT_EQ(list.cell_image(2, 3), 5);
    EXPECT_EQ(list.cell_text(2, 4), Text());
    EXPECT_EQ(list.cell_text(3, 3), Text("long text in row three"));
    list.remove_row(2);
    EXPECT_EQ(list.cell_text(2, 3), Text("long text in row three"));
    EXPECT_EQ(list.cell_text(1, 1), Text());
}

TEST(ListControl, DeferredRowsNotifyOnlyAtRefresh) {
    auto list_ptr = make_list(0);
    ListControl& list = *list_ptr;
    int notifications = 0;
    list.changed = [&](Control&, Change what) {
        if (what == Change::Rows) ++notifications;
    };
    // With deferral, 10,000 rows and their cells cause no Rows notification and are not shown. One
    // refresh brings one notification for all of them. After that, a row added without deferral
    // notifies and shows at once, making 10,001.
    for (int r = 1; r <= 10000; ++r) {
        ASSERT_EQ(list.add_row(true), r);
        list.set_cell_text(r, 2, "file");
        list.set_cell_image(r, 7, 4);
    }
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(list.layout_pending());
    EXPECT_EQ(list.shown_row_count(), 0);
    list.refresh();
    EXPECT_EQ(notifications, 1);
    EXPECT_FALSE(list.layout_pending());
    EXPECT_EQ(list.shown_row_count(), 10000);

    list.add_row(false);  // without deferral the backend hears of the row at once
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(list.shown_row_count(), 10001);
}

TEST(FileDialog, FilterEntries) {
    FileDialog dialog(ControlType::FileDialog, "D", "d");
    // "\x81\x7C" is one double-byte character whose second byte is '|'.
    dialog.dialog_filter = Text("Pictures (\x81\x7C)|*.png; *.jpg ;;*.gif|Nothing|| |*.bmp|Dangling");
    // Entries are pairs of a description and a pattern list, split at '|', with the double-byte
    // character kept whole. Patterns split at ';' are trimmed and the empty ones dropped, giving
    // three for the first pair. Nothing, which has no patterns, and the trailing Dangling are
    // dropped, while the blank description ' ' is kept as it is.
    auto entries = dialog.filter_entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].description, Text("Pictures (\x81\x7C)"));
    EXPECT_EQ(entries[0].patterns, (std::vector<Text>{"*.png", "*.jpg", "*.gif"}));
    EXPECT_EQ(entries[1].description, Text(" "));
    EXPECT_EQ(entries[1].patterns, std::vector<Text>{"*.bmp"});
}

TEST(Timer, IntervalRules) {
    Timer t(ControlType::Timer, "T", "t");
    std::vector<int> restarts;
    t.restart = [&](int v) { restarts.push_back(v); };
    // restart is called only when the interval changes: 100 and 1000 restart, and the repeated 100
    // does not. -5 restarts as 0, and the 0 after it is then the same value and does nothing.
    t.set_tick_interval(100);
    t.set_tick_interval(100);  // same value: the running timer keeps its phase
    t.set_tick_interval(1000);
    t.set_tick_interval(-5);  // stops, like 0
    t.set_tick_interval(0);
    EXPECT_EQ(restarts, (std::vector<int>{100, 1000, 0}));
}

}  // namespace
}  // namespace mf
