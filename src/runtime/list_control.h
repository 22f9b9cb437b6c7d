// SuperlistboxEx: the multi-column playlist with text, image and button cells.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/controls.h"

namespace mf {

enum class ColumnKind { Text = 0, Image = 1, Button = 5 };

struct ListColumn {
    Text title;
    int width = 0;
    ColumnKind kind = ColumnKind::Text;
    int image_width = 0;
    int image_height = 0;
};

class ListControl : public Control {
public:
    using Control::Control;

    // Columns: `position` is 1-based; a position past the end appends.
    void insert_column(int position, ListColumn column);
    int column_count() const { return static_cast<int>(columns_.size()); }
    // Column c, 1-based; c must lie in 1..column_count().
    const ListColumn& column(int c) const { return columns_.at(static_cast<std::size_t>(c - 1)); }

    // Appends one empty row and returns its index (the new row count). With
    // `deferred_layout` the backend is not told until the next refresh().
    int add_row(bool deferred_layout);
    int row_count() const { return static_cast<int>(row_texts_.size()); }
    // A cell holds a text, or the image handle of an image or button cell (0: none).
    // A row or column outside the list changes nothing; no redraw until refresh().
    void set_cell_text(int row, int column, const Text& text);
    void set_cell_image(int row, int column, int image_handle);
    // The cell's text; empty for a cell never filled or outside the list. Row 0 is
    // the header: its cells read as the column titles.
    Text cell_text(int row, int column) const;
    int cell_image(int row, int column) const;
    // Removes the row, moves the rows below it up and redraws; outside: nothing.
    // The selection stays on its row: cleared when that row goes, moved up with it.
    void remove_row(int row);
    // Completes the deferred layout and redraws every row.
    void refresh();
    // True while rows were added with deferred layout and no refresh() came since:
    // the backend shows the rows up to shown_row_count() only.
    bool layout_pending() const { return layout_pending_; }
    int shown_row_count() const { return shown_rows_; }

    // 0 when none. A row outside 1..row_count() clears the selection.
    int selected_row() const { return selected_; }
    void set_selected_row(int row);

    // Events: (row, column), rows 1-based; column 1-based or 0.
    std::function<void(int row, int column)> row_clicked;
    std::function<void(int row, int column)> row_double_clicked;

    // Input from the backend (row 0 or column 0: outside the rows / columns).
    // A left press on a row selects it; the release over the row where the press was
    // raises row_clicked, with the pressed column when the release is over the same
    // column, else 0. The second press of a double click raises row_double_clicked,
    // and its release raises nothing.
    void user_press(int row, int column);
    void user_release(int row, int column);
    void user_double_press(int row, int column);

private:
    std::vector<ListColumn> columns_;
    // The cells, packed so that a playlist of many thousand rows stays small: per row
    // one string with its cells' texts one after another, and per cell (row by row)
    // where its text ends in that string and its image handle.
    std::vector<std::string> row_texts_;
    std::vector<std::uint32_t> text_ends_;
    std::vector<int> images_;
    int selected_ = 0;
    int pressed_row_ = 0, pressed_column_ = 0;
    bool swallow_release_ = false;
    bool layout_pending_ = false;
    int shown_rows_ = 0;
    bool contains(int row, int column) const {
        return row >= 1 && row <= row_count() && column >= 1 && column <= column_count();
    }
    std::size_t cell_index(int row, int column) const {
        return static_cast<std::size_t>(row - 1) * columns_.size() + static_cast<std::size_t>(column - 1);
    }
    std::size_t text_start(int row, int column) const {
        return column == 1 ? 0 : text_ends_[cell_index(row, column) - 1];
    }
};

}  // namespace mf
