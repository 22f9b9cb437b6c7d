/*
 * Shows a ListControl in a QTableView whose model only announces row and column counts; every cell
 * is painted by CellDelegate, and the header by ListHeader, straight from the control through the
 * skin painter. ListWidget::sync brings the model's counts and column widths up to the control
 * after a change, and alpha_changed carries the control's alpha to the scroll bars. Mouse input on
 * the viewport is turned into the control's 1-based press, release and double-press calls, and the
 * hovered cell is tracked for painting. When the window's `alive` flag is false, list() is null
 * and the header, cells and hover painting all draw nothing.
 */
#include "backend/qt/list_widget.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "backend/qt/picture.h"
#include "backend/qt/skin_painter.h"
#include "backend/qt/qt_text.h"
#include "runtime/window.h"

namespace mf::qt {
namespace {

// Every row has this fixed height; the vertical header is set to it and is not resizable.
constexpr int row_height = 30;
constexpr int header_height = skin::kListHeaderHeight;

class ListHeader : public QHeaderView {
public:
    // Clicks, highlighting and resizing are off, so the header only shows titles.
    explicit ListHeader(ListWidget& owner) : QHeaderView(Qt::Horizontal, &owner), owner_(owner) {
        setSectionsClickable(false);
        setHighlightSections(false);
        setSectionResizeMode(QHeaderView::Fixed);
        setFixedHeight(header_height);
    }

protected:
    // `section` is the view's 0-based column and the control's columns are 1-based, hence the +1;
    // sections beyond the control's columns stay blank.
    void paintSection(QPainter* p, const QRect& r, int section) const override {
        const ListControl* list = owner_.list();
        if (!list || section >= list->column_count()) return;
        p->setOpacity(owner_.opacity());
        skin::paint_header_cell(*p, r, to_qstring(list->column(section + 1).title), skin::ButtonState::Normal);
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
        // The view's indexes are 0-based; the control's rows and columns start at 1, so view row 0
        // is control row 1.
        int row = index.row() + 1, column = index.column() + 1;
        if (column > list->column_count()) return;
        bool hovered = owner_.hovered_row() == row;
        bool selected = list->selected_row() == row;
        p->save();
        p->setOpacity(owner_.opacity());
        // The row's background spans all its cells; each cell paints its own part.
        p->save();
        // The clip keeps each cell to its own slice of the background; without it every cell would
        // repaint the whole row over its neighbours.
        p->setClipRect(option.rect);
        skin::paint_row_background(*p, owner_.row_rect(option.rect), row, selected, hovered);
        p->restore();
        const ListColumn& c = list->column(column);
        if (c.kind == ColumnKind::Text) {
            const Text& text = list->cell_text(row, column);
            // Only a prefix of the text is converted, of the length skin::most_chars_shown gives
            // for the cell's width, so a long cell text is not turned into a QString whole on
            // every paint.
            skin::paint_text_cell(*p, option.rect, to_qstring_prefix(text, skin::most_chars_shown(option.rect.width())),
                                  selected);
        } else {
            paint_picture_cell(*p, option.rect, *list, row, column, hovered);
        }
        p->restore();
    }

private:
    void paint_picture_cell(QPainter& p, const QRect& r, const ListControl& list, int row, int column,
                            bool hovered) const {
        const ListColumn& c = list.column(column);
        const QImage& image = owner_.image_of_handle(list.cell_image(row, column));
        if (c.kind == ColumnKind::Image) {
            skin::paint_image_cell(p, r, image, c.image_width, c.image_height);
        } else {
            // A button cell shows hover or pressed only when the mouse is over this very column of
            // the hovered row; pressed comes from the last left-button event on the viewport.
            bool over = hovered && owner_.hovered_column() == column;
            auto state = !over ? skin::ButtonState::Normal
                         : owner_.pressed() ? skin::ButtonState::Pressed
                                            : skin::ButtonState::Hover;
            skin::paint_button_cell(p, r, image, c.image_width, c.image_height, state);
        }
    }

private:
    ListWidget& owner_;
};

}  // namespace

// A change in the column count resets the whole model, taking the new row count with it; otherwise
// rows are only added or taken off at the end. Example: 5 announced rows and 8 shown ones insert
// rows 5 to 7.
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

// The palettes make the view's own backgrounds transparent so only the skin's painting shows,
// while the scroll bars and the corner widget between them keep a light face.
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
    // The skin paints the header and the rows; nothing of the style's own shows.
    QPalette clear = palette();
    for (auto role : {QPalette::Base, QPalette::Window, QPalette::Button}) clear.setColor(role, Qt::transparent);
    setPalette(clear);
    horizontalHeader()->setPalette(clear);
    // The scroll bars keep a light face of their own.
    QPalette bars = QApplication::palette();
    bars.setColor(QPalette::Window, QColor(0xee, 0xf3, 0xf9));
    bars.setColor(QPalette::Button, QColor(0xdd, 0xe7, 0xf3));
    verticalScrollBar()->setPalette(bars);
    horizontalScrollBar()->setPalette(bars);
    // With auto-fill on and the bars' palette, the corner square between the two scroll bars is
    // filled in the same light colour instead of staying transparent.
    setCornerWidget(new QWidget(this));
    cornerWidget()->setPalette(bars);
    cornerWidget()->setAutoFillBackground(true);
    // Announces the initial counts; because the model starts with 0 columns, a list with columns
    // gets its widths set here.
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

qreal ListWidget::opacity() const {
    const ListControl* l = list();
    return l ? skin::opacity_of_alpha(l->alpha()) : 0.0;
}

void ListWidget::alpha_changed() {
    // The scroll bars and their corner are the style's widgets: a small opacity effect
    // each, none at full alpha.
    const qreal o = opacity();
    // At full opacity any effect is removed; below it each widget's existing
    // QGraphicsOpacityEffect is reused, or a new one is created with the widget as its parent.
    for (QWidget* w : {static_cast<QWidget*>(verticalScrollBar()), static_cast<QWidget*>(horizontalScrollBar()),
                       cornerWidget()}) {
        if (!w) continue;
        if (o >= 1.0) {
            w->setGraphicsEffect(nullptr);
            continue;
        }
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
        if (!effect) w->setGraphicsEffect(effect = new QGraphicsOpacityEffect(w));
        effect->setOpacity(o);
    }
    viewport()->update();
    horizontalHeader()->viewport()->update();
}

std::pair<int, int> ListWidget::cell_at(QPoint p) const {
    int row = rowAt(p.y()), column = columnAt(p.x());
    // rowAt and columnAt give -1 outside the cells, which becomes 0; otherwise the index shifts by
    // one. Example: a point in the third row gives rowAt 2, so row 3.
    return {row < 0 ? 0 : row + 1, column < 0 ? 0 : column + 1};
}

QRect ListWidget::row_rect(const QRect& cell) const {
    int width = 0;
    for (int c = 0; c < model_.columnCount(); ++c) width += columnWidth(c);
    // The row spans the sum of all column widths, starting at the scrolled-off left edge, so its
    // background lines up across cells however far the view is scrolled.
    return QRect(-horizontalOffset(), cell.top(), width, cell.height());
}

const QImage& ListWidget::image_of_handle(int handle) {
    static const QImage none;
    // Handles 0 and -1 give a shared null image without a lookup.
    if (handle == 0 || handle == -1) return none;
    auto it = images_.find(handle);
    if (it == images_.end()) {
        const Bytes* picture = ImageGroup::picture_of_handle(handle);
        // A handle with no picture, or one that fails to decode, caches a null image, so it is
        // looked up only once.
        it = images_.emplace(handle, picture ? decode_picture(*picture) : QImage()).first;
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
            // A press or a double-click marks the list pressed and a release clears it; this state
            // drives the pressed look of button cells.
            pressed_ = e->type() != QEvent::MouseButtonRelease;
            if (e->type() == QEvent::MouseButtonPress)
                l->user_press(row, column);
            else if (e->type() == QEvent::MouseButtonRelease)
                l->user_release(row, column);
            else
                l->user_double_press(row, column);
            viewport()->update();
        }
        // Every mouse button event is consumed, even without a list or with another button, so
        // QTableView never sees it.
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
        // Leaving the viewport clears the hover so no row stays highlighted; the event still goes
        // on to QTableView.
        hovered_row_ = hovered_column_ = 0;
        viewport()->update();
        break;
    default:
        break;
    }
    return QTableView::viewportEvent(e);
}

void ListWidget::paintEvent(QPaintEvent* e) {
    const ListControl* l = list();
    {
        // The painter lives in its own scope so that it has ended before QTableView::paintEvent
        // opens its own painter on the same viewport.
        QPainter p(viewport());
        skin::paint_list_frame(p, viewport()->rect(), l ? l->alpha() : 0);
    }
    QTableView::paintEvent(e);
}

}  // namespace mf::qt
