#include "runtime/list_control.h"

#include <algorithm>

namespace mf {

void ListControl::insert_column(int position, ListColumn column) {
    int count = column_count();
    int index = position < 1 ? 0 : std::min(position - 1, count);
    columns_.insert(columns_.begin() + index, std::move(column));
    // Rows keep one cell per column, so existing rows get an empty cell there.
    for (auto& cells : rows_) {
        if (static_cast<int>(cells.size()) >= index) cells.insert(cells.begin() + index, ListCell{});
    }
    notify(Change::Rows);
}

int ListControl::add_row(bool deferred_layout) {
    rows_.emplace_back(columns_.size());
    if (deferred_layout) {
        // No notification per row: the backend learns of the rows at refresh().
        layout_pending_ = true;
    } else {
        shown_rows_ = row_count();
        notify(Change::Rows);
    }
    return row_count();
}

ListCell* ListControl::cell(int row, int column) {
    if (row < 1 || row > row_count() || column < 1 || column > column_count()) return nullptr;
    auto& cells = rows_[static_cast<std::size_t>(row - 1)];
    if (static_cast<int>(cells.size()) < column_count()) cells.resize(columns_.size());
    return &cells[static_cast<std::size_t>(column - 1)];
}

const ListCell* ListControl::cell(int row, int column) const {
    if (row < 1 || row > row_count() || column < 1 || column > column_count()) return nullptr;
    const auto& cells = rows_[static_cast<std::size_t>(row - 1)];
    if (column > static_cast<int>(cells.size())) return nullptr;
    return &cells[static_cast<std::size_t>(column - 1)];
}

void ListControl::set_cell_text(int row, int column, const Text& text) {
    if (ListCell* c = cell(row, column)) c->text = text;
}

void ListControl::set_cell_image(int row, int column, int image_handle) {
    if (ListCell* c = cell(row, column)) c->image = image_handle;
}

Text ListControl::cell_text(int row, int column) const {
    if (row == 0) return column >= 1 && column <= column_count() ? this->column(column).title : Text();
    const ListCell* c = cell(row, column);
    return c ? c->text : Text();
}

int ListControl::cell_image(int row, int column) const {
    const ListCell* c = cell(row, column);
    return c ? c->image : 0;
}

void ListControl::remove_row(int row) {
    if (row < 1 || row > row_count()) return;
    rows_.erase(rows_.begin() + (row - 1));
    if (selected_ == row) {
        selected_ = 0;
    } else if (selected_ > row) {
        --selected_;
    }
    if (pressed_row_ == row) pressed_row_ = 0;
    if (pressed_row_ > row) --pressed_row_;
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
    if (pressed == 0 || row != pressed || row > row_count()) return;
    if (row_clicked) row_clicked(row, column == pressed_column_ ? column : 0);
}

void ListControl::user_double_press(int row, int column) {
    pressed_row_ = 0;
    swallow_release_ = true;
    if (row < 1 || row > row_count()) return;
    set_selected_row(row);
    if (row_double_clicked) row_double_clicked(row, column);
}

}  // namespace mf
