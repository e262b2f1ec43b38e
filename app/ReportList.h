#pragma once

// A report-style list: header row, grid lines, whole-row single selection that
// stays visible without the focus, cells that cannot be edited.
// rowActivated fires when a row becomes the focused row by a click or an
// arrow key; never while the program itself fills or clears the list, and
// not when the focused row is clicked again.

#include <QTableWidget>

#include <vector>

namespace trevolin {

class ReportList : public QTableWidget {
    Q_OBJECT

public:
    ReportList(const QStringList& headings, const std::vector<int>& widths, QWidget* parent);

    // Replaces every row; each inner vector holds the cells of one row.
    void SetRows(const std::vector<std::vector<QString>>& rows);
    // The cell's text; empty for a row or column that does not exist.
    [[nodiscard]] QString CellText(int row, int column) const;

signals:
    void rowActivated(int row);

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void OnCurrentRowChanged(const QModelIndex& current, const QModelIndex& previous);

    bool quiet_ = false;  // the program, not the user, is moving the focused row
};

}  // namespace trevolin
