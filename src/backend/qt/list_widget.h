// The playlist control: a QTableView over the list model, painted cell by cell by
// a delegate straight from the ListControl (nothing is copied per row, so 10,000
// rows cost no more to show than 20). Mouse input on the rows goes to the model's
// press/release/double-press rules; the view's own selection is not used.
#pragma once

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>
#include <map>
#include <memory>

#include "runtime/list_control.h"

namespace mf::qt {

class ListWidget;

// Announces the list's rows and columns to the view; the data stays in the control.
class ListTableModel : public QAbstractTableModel {
public:
    explicit ListTableModel(ListWidget& owner) : owner_(owner) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : columns_; }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    // Brings the announced counts up to the control's and repaints every row.
    void sync(const ListControl& list);

private:
    ListWidget& owner_;
    int rows_ = 0;
    int columns_ = 0;
};

class ListWidget : public QTableView {
public:
    ListWidget(ListControl& list, std::shared_ptr<const bool> alive, QWidget* parent);
    ListControl* list() const { return *alive_ ? list_ : nullptr; }
    // After a change of the model: new rows, columns, cells or selection.
    void sync();
    // After a change of the model's alpha: the list paints it on its frame, header and
    // rows, and its scroll bars take it as well.
    void alpha_changed();
    // The painter opacity of the list's alpha.
    qreal opacity() const;
    // The row (1-based, 0 outside the rows) and column (1-based, 0 outside) at a
    // point of the viewport.
    std::pair<int, int> cell_at(QPoint viewport_point) const;
    int hovered_row() const { return hovered_row_; }
    int hovered_column() const { return hovered_column_; }
    bool pressed() const { return pressed_; }
    // The whole row that a cell lies in, in viewport coordinates.
    QRect row_rect(const QRect& cell) const;
    // The decoded picture of an image handle of the image group (null when none).
    const QImage& image_of_handle(int handle);

protected:
    bool viewportEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    ListControl* list_;
    std::shared_ptr<const bool> alive_;
    ListTableModel model_;
    int hovered_row_ = 0, hovered_column_ = 0;
    bool pressed_ = false;
    std::map<int, QImage> images_;
};

}  // namespace mf::qt
