#include "app/ReportList.h"

#include <QHeaderView>

namespace trevolin {

ReportList::ReportList(const QStringList& headings, const std::vector<int>& widths, QWidget* parent)
    : QTableWidget(0, static_cast<int>(headings.size()), parent) {
    setHorizontalHeaderLabels(headings);
    for (std::size_t i = 0; i < widths.size(); ++i) setColumnWidth(static_cast<int>(i), widths[i]);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    verticalHeader()->setVisible(false);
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

void ReportList::SetRows(const std::vector<std::vector<QString>>& rows) {
    quiet_ = true;
    setUpdatesEnabled(false);
    clearContents();
    setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& cells = rows[static_cast<std::size_t>(r)];
        for (int c = 0; c < static_cast<int>(cells.size()) && c < columnCount(); ++c) {
            setItem(r, c, new QTableWidgetItem(cells[static_cast<std::size_t>(c)]));
        }
    }
    // No row of a new page is focused, so any first click activates.
    selectionModel()->clearCurrentIndex();
    clearSelection();
    setUpdatesEnabled(true);
    quiet_ = false;
}

QString ReportList::CellText(int row, int column) const {
    const QTableWidgetItem* cell = item(row, column);
    return cell != nullptr ? cell->text() : QString();
}

void ReportList::focusInEvent(QFocusEvent* event) {
    // Qt focuses the first row when the list gains the focus by the keyboard;
    // that is no choice of the user's, so it neither activates nor stays.
    const bool hadCurrent = currentIndex().isValid();
    quiet_ = true;
    QTableWidget::focusInEvent(event);
    if (!hadCurrent && currentIndex().isValid()) selectionModel()->clearCurrentIndex();
    quiet_ = false;
}

void ReportList::OnCurrentRowChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (quiet_ || !current.isValid()) return;
    if (previous.isValid() && previous.row() == current.row()) return;
    emit rowActivated(current.row());
}

}  // namespace trevolin
