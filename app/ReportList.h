#pragma once

// A report-style list: header row, grid lines, whole-row single selection that
// stays visible without the focus, cells that cannot be edited. The rows live
// in a plain model, so replacing thousands of them costs the window thread
// next to nothing: the view only asks for the rows it shows.
//
// rowActivated fires when a row becomes the focused row by a click or an
// arrow key; never while the program itself fills or clears the list, and
// not when the focused row is clicked again.

#include <QAbstractTableModel>
#include <QTableView>

#include <vector>

#include "text/Text.h"

namespace trevolin {

// One cell: the text shown and, for a cell that names an address, the address
// as the page gave it. Addresses go back on the wire, so they stay in code
// page 936 and are never read back from the text shown.
struct ReportCell {
    ReportCell(QString text = {}, Text link = {}) : text(std::move(text)), link(std::move(link)) {}
    QString text;
    Text link;
};
using ReportRow = std::vector<ReportCell>;
using ReportRows = std::vector<ReportRow>;

class ReportModel final : public QAbstractTableModel {
public:
    // The data role of a cell's address: its code page 936 bytes.
    static constexpr int kLinkRole = Qt::UserRole + 1;

    ReportModel(QStringList headings, QObject* parent);

    void SetRows(ReportRows rows);
    // The cell; null for a row or column that does not exist.
    [[nodiscard]] const ReportCell* Cell(int row, int column) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;

private:
    QStringList headings_;
    ReportRows rows_;
};

class ReportList : public QTableView {
    Q_OBJECT

public:
    ReportList(const QStringList& headings, const std::vector<int>& widths, QWidget* parent);

    // Replaces every row; each inner vector holds the cells of one row.
    void SetRows(ReportRows rows);
    // The cell's text and address; empty for a row or column that does not exist.
    [[nodiscard]] QString CellText(int row, int column) const;
    [[nodiscard]] Text CellLink(int row, int column) const;
    [[nodiscard]] int RowCount() const { return model_->rowCount(); }
    [[nodiscard]] int ColumnCount() const { return model_->columnCount(); }
    [[nodiscard]] QString Heading(int column) const;
    // The focused row, -1 when none.
    [[nodiscard]] int CurrentRow() const;

signals:
    void rowActivated(int row);

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void OnCurrentRowChanged(const QModelIndex& current, const QModelIndex& previous);

    ReportModel* model_;
    bool quiet_ = false;  // the program, not the user, is moving the focused row
};

}  // namespace trevolin
