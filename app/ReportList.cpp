#include "app/ReportList.h"

#include <QHeaderView>

namespace trevolin {

ReportModel::ReportModel(QStringList headings, QObject* parent)
    : QAbstractTableModel(parent), headings_(std::move(headings)) {}

void ReportModel::SetRows(ReportRows rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

const ReportCell* ReportModel::Cell(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0) return nullptr;
    const ReportRow& cells = rows_[static_cast<std::size_t>(row)];
    return static_cast<std::size_t>(column) < cells.size() ? &cells[static_cast<std::size_t>(column)]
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
        case Qt::DisplayRole: return cell->text;
        case kLinkRole: return QByteArray::fromStdString(cell->link);
        default: return {};
    }
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= headings_.size()) {
        return {};
    }
    return headings_[section];
}

ReportList::ReportList(const QStringList& headings, const std::vector<int>& widths, QWidget* parent)
    : QTableView(parent), model_(new ReportModel(headings, this)) {
    setModel(model_);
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
    // The selected row stays highlighted when the list loses the focus.
    QPalette colours = palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    }
    setPalette(colours);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ReportList::OnCurrentRowChanged);
}

void ReportList::SetRows(ReportRows rows) {
    quiet_ = true;
    model_->SetRows(std::move(rows));
    // No row of a new page is focused, so any first click activates.
    selectionModel()->clearCurrentIndex();
    clearSelection();
    quiet_ = false;
}

QString ReportList::CellText(int row, int column) const {
    const ReportCell* cell = model_->Cell(row, column);
    return cell != nullptr ? cell->text : QString();
}

Text ReportList::CellLink(int row, int column) const {
    const ReportCell* cell = model_->Cell(row, column);
    return cell != nullptr ? cell->link : Text();
}

QString ReportList::Heading(int column) const {
    return model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

int ReportList::CurrentRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void ReportList::focusInEvent(QFocusEvent* event) {
    // Qt focuses the first row when the list gains the focus by the keyboard;
    // that is no choice of the user's, so it neither activates nor stays.
    const bool hadCurrent = currentIndex().isValid();
    quiet_ = true;
    QTableView::focusInEvent(event);
    if (!hadCurrent && currentIndex().isValid()) selectionModel()->clearCurrentIndex();
    quiet_ = false;
}

void ReportList::OnCurrentRowChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (quiet_ || !current.isValid()) return;
    if (previous.isValid() && previous.row() == current.row()) return;
    emit rowActivated(current.row());
}

}  // namespace trevolin
