#include "backend/qt/list_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "backend/qt/look.h"
#include "backend/qt/qt_text.h"
#include "runtime/window.h"

namespace mf::qt {
namespace {

constexpr int row_height = 30;
constexpr int header_height = 26;

class ListHeader : public QHeaderView {
public:
    explicit ListHeader(ListWidget& owner) : QHeaderView(Qt::Horizontal, &owner), owner_(owner) {
        setSectionsClickable(false);
        setHighlightSections(false);
        setSectionResizeMode(QHeaderView::Fixed);
        setFixedHeight(header_height);
    }

protected:
    void paintSection(QPainter* p, const QRect& r, int section) const override {
        const ListControl* list = owner_.list();
        if (!list || section >= list->column_count()) return;
        look::paint_list_header(*p, r, to_qstring(list->column(section + 1).title));
    }

private:
    ListWidget& owner_;
};

class CellDelegate : public QStyledItemDelegate {
public:
    explicit CellDelegate(ListWidget& owner) : QStyledItemDelegate(&owner), owner_(owner) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const ListControl* list = owner_.list();
        if (!list) return;
        int row = index.row() + 1, column = index.column() + 1;
        if (column > list->column_count()) return;
        bool hovered = owner_.hovered_row() == row;
        look::paint_list_cell_back(*p, option.rect, row, list->selected_row() == row, hovered);
        const ListColumn& c = list->column(column);
        if (c.kind == ColumnKind::Text) {
            look::paint_list_text_cell(*p, option.rect, to_qstring(list->cell_text(row, column)));
        } else {
            const QImage& image = owner_.image_of_handle(list->cell_image(row, column));
            look::paint_list_image_cell(*p, option.rect, image, QSize(c.image_width, c.image_height),
                                        c.kind == ColumnKind::Button,
                                        hovered && owner_.hovered_column() == column);
        }
    }

private:
    ListWidget& owner_;
};

}  // namespace

void ListTableModel::sync(const ListControl& list) {
    int columns = list.column_count();
    if (columns != columns_) {
        beginResetModel();
        columns_ = columns;
        rows_ = list.shown_row_count();
        endResetModel();
        return;
    }
    int rows = list.shown_row_count();
    if (rows > rows_) {
        beginInsertRows({}, rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    } else if (rows < rows_) {
        beginRemoveRows({}, rows, rows_ - 1);
        rows_ = rows;
        endRemoveRows();
    }
}

ListWidget::ListWidget(ListControl& list, std::shared_ptr<const bool> alive, QWidget* parent)
    : QTableView(parent), list_(&list), alive_(std::move(alive)), model_(*this) {
    setHorizontalHeader(new ListHeader(*this));
    setModel(&model_);
    setItemDelegate(new CellDelegate(*this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(row_height);
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral(
        "QTableView { background: transparent; border: none; }"
        "QScrollBar { background: rgba(0,0,0,40); border: none; }"
        "QScrollBar:vertical { width: 10px; } QScrollBar:horizontal { height: 10px; }"
        "QScrollBar::handle { background: rgba(255,255,255,80); border-radius: 4px; min-height: 24px;"
        " min-width: 24px; margin: 1px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"));
    sync();
}

void ListWidget::sync() {
    ListControl* l = list();
    if (!l) return;
    int before = model_.columnCount();
    model_.sync(*l);
    if (before != model_.columnCount())
        for (int c = 1; c <= l->column_count(); ++c) setColumnWidth(c - 1, l->column(c).width);
    viewport()->update();
    horizontalHeader()->viewport()->update();
}

std::pair<int, int> ListWidget::cell_at(QPoint p) const {
    int row = rowAt(p.y()), column = columnAt(p.x());
    return {row < 0 ? 0 : row + 1, column < 0 ? 0 : column + 1};
}

const QImage& ListWidget::image_of_handle(int handle) {
    static const QImage none;
    if (handle == 0 || handle == -1) return none;
    auto it = images_.find(handle);
    if (it == images_.end()) {
        const Bytes* picture = ImageGroup::picture_of_handle(handle);
        it = images_.emplace(handle, picture ? look::picture_from_bytes(*picture) : QImage()).first;
    }
    return it->second;
}

bool ListWidget::viewportEvent(QEvent* e) {
    ListControl* l = list();
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (l && m->button() == Qt::LeftButton) {
            auto [row, column] = cell_at(m->position().toPoint());
            if (e->type() == QEvent::MouseButtonPress)
                l->user_press(row, column);
            else if (e->type() == QEvent::MouseButtonRelease)
                l->user_release(row, column);
            else
                l->user_double_press(row, column);
            viewport()->update();
        }
        return true;  // the view's own selection and editing stay out of it
    }
    case QEvent::MouseMove: {
        auto [row, column] = cell_at(static_cast<QMouseEvent*>(e)->position().toPoint());
        if (row != hovered_row_ || column != hovered_column_) {
            hovered_row_ = row, hovered_column_ = column;
            viewport()->update();
        }
        return true;
    }
    case QEvent::Leave:
        hovered_row_ = hovered_column_ = 0;
        viewport()->update();
        break;
    default:
        break;
    }
    return QTableView::viewportEvent(e);
}

void ListWidget::paintEvent(QPaintEvent* e) {
    {
        QPainter p(viewport());
        look::paint_list_background(p, viewport()->rect());
    }
    QTableView::paintEvent(e);
}

}  // namespace mf::qt
