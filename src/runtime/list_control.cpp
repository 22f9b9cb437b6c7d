/*
 * Keeps the rows and columns of a list control, both numbered from 1. Each row's cell texts lie
 * back to back in one string. text_ends_ holds, row by row, the end offset of each cell within its
 * row's string, so a cell starts where the cell before it ends; images_ is a parallel array of
 * image handles. Setters ignore out-of-range cells, which read as empty. The user_* methods turn
 * presses into row_clicked and row_double_clicked calls.
 */
#include "runtime/list_control.h"

#include <algorithm>

namespace mf {

void ListControl::insert_column(int position, ListColumn column) {
    const std::size_t old_count = columns_.size();
    // position is 1-based and clamped: 0 or less inserts first, and past the end appends. With two
    // columns, position 5 gives index 2.
    const std::size_t index = position < 1 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(position - 1), old_count);
    columns_.insert(columns_.begin() + static_cast<std::ptrdiff_t>(index), std::move(column));
    // Every row gets an empty cell there: its text ends where the cell before it ends.
    std::vector<std::uint32_t> ends;
    std::vector<int> images;
    ends.reserve(row_texts_.size() * columns_.size());
    images.reserve(row_texts_.size() * columns_.size());
    for (std::size_t r = 0; r < row_texts_.size(); ++r) {
        for (std::size_t c = 0; c < old_count; ++c) {
            if (c == index) {
                // With cells ab and c (ends 2 and 3), inserting at index 1 gives ends 2, 2, 3. The
                // row string stays the same because the new cell is empty.
                ends.push_back(c == 0 ? 0 : text_ends_[r * old_count + c - 1]);
                images.push_back(0);
            }
            ends.push_back(text_ends_[r * old_count + c]);
            images.push_back(images_[r * old_count + c]);
        }
        if (index == old_count) {
            ends.push_back(old_count == 0 ? 0 : text_ends_[r * old_count + old_count - 1]);
            images.push_back(0);
        }
    }
    text_ends_ = std::move(ends);
    images_ = std::move(images);
    notify(Change::Rows);
}

int ListControl::add_row(bool deferred_layout) {
    row_texts_.emplace_back();
    text_ends_.resize(text_ends_.size() + columns_.size(), 0);
    images_.resize(images_.size() + columns_.size(), 0);
    // Deferred rows exist at once but stay out of shown_rows_ until refresh().
    if (deferred_layout) {
        // No notification per row: the backend learns of the rows at refresh().
        layout_pending_ = true;
    } else {
        shown_rows_ = row_count();
        notify(Change::Rows);
    }
    return row_count();
}

void ListControl::set_cell_text(int row, int column, const Text& text) {
    if (!contains(row, column)) return;
    std::string& texts = row_texts_[static_cast<std::size_t>(row - 1)];
    // The end of this cell and of every later cell in the row moves by the change in length. For
    // cells ab and c with ends 2 and 3, setting column 1 to xyz gives delta 1 and ends 3 and 4.
    const std::size_t start = text_start(row, column);
    const std::size_t old_length = text_ends_[cell_index(row, column)] - start;
    texts.replace(start, old_length, text.bytes());
    const auto delta = static_cast<std::int64_t>(text.bytes().size()) - static_cast<std::int64_t>(old_length);
    for (int c = column; c <= column_count(); ++c)
        text_ends_[cell_index(row, c)] = static_cast<std::uint32_t>(text_ends_[cell_index(row, c)] + delta);
}

void ListControl::set_cell_image(int row, int column, int image_handle) {
    if (contains(row, column)) images_[cell_index(row, column)] = image_handle;
}

Text ListControl::cell_text(int row, int column) const {
    // Row 0 reads the column titles, as a header row.
    if (row == 0) return column >= 1 && column <= column_count() ? this->column(column).title : Text();
    if (!contains(row, column)) return {};
    const std::size_t start = text_start(row, column);
    return Text(std::string_view(row_texts_[static_cast<std::size_t>(row - 1)])
                    .substr(start, text_ends_[cell_index(row, column)] - start));
}

int ListControl::cell_image(int row, int column) const {
    return contains(row, column) ? images_[cell_index(row, column)] : 0;
}

void ListControl::remove_row(int row) {
    if (row < 1 || row > row_count()) return;
    const auto first = static_cast<std::ptrdiff_t>(cell_index(row, 1));
    const auto cells = static_cast<std::ptrdiff_t>(columns_.size());
    text_ends_.erase(text_ends_.begin() + first, text_ends_.begin() + first + cells);
    images_.erase(images_.begin() + first, images_.begin() + first + cells);
    row_texts_.erase(row_texts_.begin() + (row - 1));
    // The selection and the pressed row keep pointing at the same row after the removal; a removed
    // row clears them to 0.
    if (selected_ == row) {
        selected_ = 0;
    } else if (selected_ > row) {
        --selected_;
    }
    if (pressed_row_ == row) pressed_row_ = 0;
    if (pressed_row_ > row) --pressed_row_;
    // shown_rows_ drops only when the removed row was among the shown rows.
    if (shown_rows_ >= row) --shown_rows_;
    notify(Change::Rows);
}

void ListControl::refresh() {
    layout_pending_ = false;
    shown_rows_ = row_count();
    notify(Change::Rows);
}

void ListControl::set_selected_row(int row) {
    if (row < 1 || row > row_count()) row = 0;
    set(selected_, row, Change::Content);
}

void ListControl::user_press(int row, int column) {
    // A new press ends any swallowing left from a double press. A press outside the rows selects
    // nothing and cancels the pending click.
    swallow_release_ = false;
    if (row < 1 || row > row_count()) {
        pressed_row_ = 0;
        return;
    }
    set_selected_row(row);
    pressed_row_ = row;
    pressed_column_ = column;
}

void ListControl::user_release(int row, int column) {
    if (swallow_release_) {
        swallow_release_ = false;
        return;
    }
    int pressed = pressed_row_;
    pressed_row_ = 0;
    // A click needs the press and the release on the same existing row. The column is passed only
    // when it did not change, and 0 otherwise.
    if (pressed == 0 || row != pressed || row > row_count()) return;
    if (row_clicked) row_clicked(row, column == pressed_column_ ? column : 0);
}

void ListControl::user_double_press(int row, int column) {
    pressed_row_ = 0;
    // The release after a double press is ignored once, so a double press does not also report a
    // single click.
    swallow_release_ = true;
    if (row < 1 || row > row_count()) return;
    set_selected_row(row);
    if (row_double_clicked) row_double_clicked(row, column);
}

}  // namespace mf
