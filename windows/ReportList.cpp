#include "windows/ReportList.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include "windows/PlainToolTip.h"
#include "windows/ProxyChain.h"

namespace trevolin {

ReportModel::ReportModel(QStringList headings, QObject* parent)
    : QAbstractTableModel(parent), headings_(std::move(headings)) {}

void ReportModel::SetRows(ReportRows rows) {
    beginResetModel();
    rows_ = std::move(rows);
    marks_.clear();
    endResetModel();
}

void ReportModel::SetRowMark(int row, QIcon icon, QString tip) {
    if (row < 0 || row >= rowCount()) return;
    marks_.resize(rows_.size());
    marks_[static_cast<std::size_t>(row)] = {std::move(icon), std::move(tip)};
    emit dataChanged(index(row, 0), index(row, columnCount() - 1),
                     {Qt::DecorationRole, Qt::ToolTipRole});
}

const ReportCell* ReportModel::Cell(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0) return nullptr;
    const ReportRow& cells = rows_[static_cast<std::size_t>(row)];
    return static_cast<std::size_t>(column) < cells.size()
               ? &cells[static_cast<std::size_t>(column)]
               : nullptr;
}

int ReportModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ReportModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headings_.size());
}

QVariant ReportModel::data(const QModelIndex& index, int role) const {
    const ReportCell* cell = index.isValid() ? Cell(index.row(), index.column()) : nullptr;
    if (cell == nullptr) return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    switch (role) {
        case Qt::DisplayRole:
            return cell->text;
        case kLinkRole:
            return QByteArray::fromStdString(cell->link);
        case Qt::DecorationRole: {
            const std::size_t row = static_cast<std::size_t>(index.row());
            if (index.column() != 0 || row >= marks_.size() || marks_[row].icon.isNull()) return {};
            return marks_[row].icon;
        }
        case Qt::ToolTipRole: {  // the whole text, however narrow the column
            const std::size_t row = static_cast<std::size_t>(index.row());
            const QString extra = row < marks_.size() ? marks_[row].tip : QString();
            if (extra.isEmpty()) return cell->text.isEmpty() ? QVariant() : QVariant(cell->text);
            return cell->text.isEmpty() ? extra : cell->text + QLatin1Char('\n') + extra;
        }
        default:
            return {};
    }
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= headings_.size()) {
        return {};
    }
    return headings_[section];
}

ReportList::ReportList(const QStringList& headings, const std::vector<int>& widths, QWidget* parent,
                       OpenOn openOn)
    : ReportList(new ReportModel(headings, nullptr), widths, parent, openOn) {
    own_ = static_cast<ReportModel*>(source_);
    own_->setParent(this);
}

ReportList::ReportList(QAbstractItemModel* source, const std::vector<int>& widths, QWidget* parent,
                       OpenOn openOn)
    : QTableView(parent), source_(source), openOn_(openOn), rest_(new QTimer(this)) {
    Attach(source_);
    for (std::size_t i = 0; i < widths.size(); ++i) setColumnWidth(static_cast<int>(i), widths[i]);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setTabKeyNavigation(false);  // Tab leaves the list instead of walking its cells
    // Titles from pages and servers are shown as they stand, never as markup.
    ShowPlainToolTips(this);
    rest_->setSingleShot(true);
    rest_->setInterval(kRestMs);
    connect(rest_, &QTimer::timeout, this, &ReportList::OnFocusRested);
    // The selected row stays highlighted when the list loses the focus.
    QPalette colours = palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    }
    setPalette(colours);
}

void ReportList::Attach(QAbstractItemModel* viewModel) {
    if (model() != nullptr) disconnect(model(), nullptr, this, nullptr);
    // A focused row a proxy hides hands the focus to a neighbour, which is no
    // choice of the user's. Connected before the selection model is made, so
    // that this is known when it moves the focus.
    connect(viewModel, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this] { rowsLeaving_ = true; });
    connect(viewModel, &QAbstractItemModel::rowsRemoved, this, [this] { rowsLeaving_ = false; });
    setModel(viewModel);
    // Nothing the program does to the rows is a choice of the user's.
    connect(viewModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] { quiet_ = true; });
    connect(viewModel, &QAbstractItemModel::modelReset, this, &ReportList::OnRowsReplaced);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ReportList::OnCurrentRowChanged);
}

void ReportList::SetProxy(QAbstractProxyModel* proxy) {
    QAbstractProxyModel* old = proxy_;
    proxy_ = proxy;
    if (proxy_ != nullptr) {
        proxy_->setParent(this);
        proxy_->setSourceModel(source_);
    }
    Attach(proxy_ != nullptr ? static_cast<QAbstractItemModel*>(proxy_) : source_);
    delete old;
    OnRowsReplaced();
}

int ReportList::SourceRow(const QModelIndex& viewIndex) const {
    if (!viewIndex.isValid()) return -1;
    // Through every proxy stacked between the view and the source.
    return MapDown(viewIndex, source_).row();
}

QModelIndex ReportList::ViewIndex(int row, int column) const {
    return MapUp(source_->index(row, column), model());
}

void ReportList::OnRowsReplaced() {
    // No row of a new page is focused, so any first click activates.
    quiet_ = true;
    selectionModel()->clearCurrentIndex();
    clearSelection();
    quiet_ = false;
    rest_->stop();
    openedRow_ = -1;
    scrollToTop();
    emit rowsReplaced();
}

void ReportList::SetRows(ReportRows rows) {
    if (own_ != nullptr) own_->SetRows(std::move(rows));
}

void ReportList::SetRowMark(int row, QIcon icon, QString tip) {
    if (own_ != nullptr) own_->SetRowMark(row, std::move(icon), std::move(tip));
}

std::pair<int, int> ReportList::RowsInView() const {
    const int rows = model()->rowCount();
    if (rows == 0) return {0, -1};
    const int top = rowAt(0);
    const int bottom = rowAt(viewport()->height() - 1);
    const int first = top < 0 ? 0 : top;
    const int last = bottom < 0 ? rows - 1 : bottom;
    // Rows of the view; without a proxy they are the source's rows.
    return {SourceRow(model()->index(first, 0)), SourceRow(model()->index(last, 0))};
}

QString ReportList::CellText(int row, int column) const {
    return source_->data(source_->index(row, column), Qt::DisplayRole).toString();
}

Text ReportList::CellLink(int row, int column) const {
    return source_->data(source_->index(row, column), ReportModel::kLinkRole)
        .toByteArray()
        .toStdString();
}

QString ReportList::Heading(int column) const {
    return source_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

int ReportList::CurrentRow() const { return SourceRow(currentIndex()); }

void ReportList::focusInEvent(QFocusEvent* event) {
    // Qt focuses the first row when the list gains the focus by the keyboard;
    // that is no choice of the user's, so it neither activates nor stays.
    const bool hadCurrent = currentIndex().isValid();
    quiet_ = true;
    QTableView::focusInEvent(event);
    if (!hadCurrent && currentIndex().isValid()) selectionModel()->clearCurrentIndex();
    quiet_ = false;
}

void ReportList::focusOutEvent(QFocusEvent* event) {
    // A menu popping up keeps the focus where it was; anything else takes it away.
    if (event->reason() != Qt::PopupFocusReason) rest_->stop();
    QTableView::focusOutEvent(event);
}

QPoint ReportList::NotePlace(int row, int noteHeight) const {
    const QRect cell = visualRect(ViewIndex(row, 0));
    QPoint place = cell.isValid() ? cell.bottomLeft() + QPoint(0, 1) : QPoint(0, 0);
    if (cell.isValid() && place.y() + noteHeight > viewport()->height()) {
        place = cell.topLeft() - QPoint(0, noteHeight + 1);
    }
    return viewport()->mapToGlobal(place);
}

void ReportList::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier && CurrentRow() >= 0) {
        Activate(CurrentRow());  // a deliberate open, also of the row opened last
        event->accept();
        return;
    }
    // The other key for a context menu, where the keyboard has no Menu key.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QPoint(), Qt::ShiftModifier);
        contextMenuEvent(&menu);
        return;
    }
    QTableView::keyPressEvent(event);
}

void ReportList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        // Focuses the row for its context menu; opens nothing, now or later.
        rest_->stop();
        quiet_ = true;
        QTableView::mousePressEvent(event);
        quiet_ = false;
        return;
    }
    const int row = SourceRow(indexAt(event->position().toPoint()));
    mousePicking_ = true;
    QTableView::mousePressEvent(event);
    mousePicking_ = false;
    if (openOn_ == OpenOn::Focus && row >= 0 && (row != openedRow_ || rest_->isActive()))
        Activate(row);
}

void ReportList::mouseDoubleClickEvent(QMouseEvent* event) {
    const int row = SourceRow(indexAt(event->position().toPoint()));
    QTableView::mouseDoubleClickEvent(event);
    if (openOn_ == OpenOn::DoubleClick && event->button() == Qt::LeftButton && row >= 0)
        Activate(row);
}

void ReportList::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Mouse) {
        const QPoint at = viewport()->mapFromGlobal(event->globalPos());
        const int row = SourceRow(indexAt(at));
        if (row >= 0) {
            emit rowMenuRequested(row, event->globalPos());
        } else if (viewport()->rect().contains(at)) {  // not on the header or a scroll bar
            emit emptyMenuRequested(event->globalPos());
        }
    } else if (const int row = CurrentRow(); row >= 0) {
        scrollTo(ViewIndex(row, 0));
        const QRect cell = visualRect(ViewIndex(row, 0));
        emit rowMenuRequested(row, viewport()->mapToGlobal(cell.center()));
    } else {
        emit emptyMenuRequested(viewport()->mapToGlobal(QPoint(0, 0)));
    }
    event->accept();
}

void ReportList::OnCurrentRowChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (quiet_ || rowsLeaving_ || mousePicking_ || !current.isValid()) return;
    if (previous.isValid() && SourceRow(previous) == SourceRow(current)) return;
    // Moved by the keyboard: wait until the focus stops here.
    if (openOn_ == OpenOn::Focus) rest_->start();
}

void ReportList::OnFocusRested() {
    const int row = CurrentRow();
    if (row >= 0 && row != openedRow_) Activate(row);
}

void ReportList::Open(int row) {
    if (row >= 0 && row < RowCount()) Activate(row);
}

void ReportList::Activate(int row) {
    rest_->stop();
    openedRow_ = row;
    emit rowActivated(row);
}

}  // namespace trevolin
