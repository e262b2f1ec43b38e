#pragma once

// A report-style list: header row, grid lines, whole-row single selection that
// stays visible without the focus, cells that cannot be edited. The rows live
// in a plain model, so replacing thousands of them costs the window thread
// next to nothing: the view only asks for the rows it shows.
//
// How a row opens (rowActivated) depends on the list's OpenOn:
// - Focus: a click opens the clicked row at once, unless it is the row opened
//   last; focus moved by the keyboard opens the row it rests on for kRestMs,
//   so holding an arrow key opens one row, not every row on the way.
// - DoubleClick: only a double-click opens a row.
// Focus that leaves the list before it rests opens nothing. Enter opens the
// focused row at once in both, also again. Nothing opens
// while the program fills or clears the list, when the focus arrives by Tab,
// or on a right-click, which only focuses the row for its context menu.
// Tab and Shift+Tab leave the list. The Menu key and Shift+F10 ask for the
// focused row's context menu, as a right-click does for the row under it.

#include <QAbstractProxyModel>
#include <QAbstractTableModel>
#include <QIcon>
#include <QPoint>
#include <QTableView>
#include <vector>

#include "text/Text.h"

class QTimer;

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
    // The row's icon (before its first cell) and a line under every cell's
    // tooltip; null and empty for none.
    void SetRowMark(int row, QIcon icon, QString tip);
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
    struct Mark {
        QIcon icon;
        QString tip;
    };
    std::vector<Mark> marks_;  // as many as rows_, or none
};

// Rows in its interface are rows of the source model, whatever a proxy
// between the source and the view does to their order or number: a row the
// user clicks is mapped back through the proxy before anything acts on it.
class ReportList : public QTableView {
    Q_OBJECT

  public:
    enum class OpenOn { Focus, DoubleClick };
    // How long keyboard focus rests on a row before the row opens.
    static constexpr int kRestMs = 300;

    // A list of its own ReportModel, filled with SetRows.
    ReportList(const QStringList& headings, const std::vector<int>& widths, QWidget* parent,
               OpenOn openOn = OpenOn::Focus);
    // A list of `source`'s rows; `source` outlives the list.
    ReportList(QAbstractItemModel* source, const std::vector<int>& widths, QWidget* parent,
               OpenOn openOn = OpenOn::Focus);

    // Puts `proxy` (sorting, filtering) between the source model and the
    // view; the list takes ownership. Null removes it.
    void SetProxy(QAbstractProxyModel* proxy);

    // Replaces every row of the list's own model and shows the first one at
    // the top; each inner vector holds the cells of one row.
    void SetRows(ReportRows rows);
    // See ReportModel::SetRowMark; the list's own model only.
    void SetRowMark(int row, QIcon icon, QString tip);
    // The source rows the view shows now, whole or in part; first > last when none.
    [[nodiscard]] std::pair<int, int> RowsInView() const;
    // The cell's text and address; empty for a row or column that does not exist.
    [[nodiscard]] QString CellText(int row, int column) const;
    [[nodiscard]] Text CellLink(int row, int column) const;
    [[nodiscard]] int RowCount() const { return source_->rowCount(); }
    [[nodiscard]] int ColumnCount() const { return source_->columnCount(); }
    [[nodiscard]] QString Heading(int column) const;
    // The focused row, -1 when none.
    [[nodiscard]] int CurrentRow() const;
    // Opens the row as Enter would (a context menu's open action).
    void Open(int row);

    // Where a note about the row belongs, in global coordinates: just under
    // the row, or above it when the row is the last one in view.
    [[nodiscard]] QPoint NotePlace(int row, int noteHeight) const;

  signals:
    void rowActivated(int row);
    // A right-click on a row, or the Menu key or Shift+F10 on the focused
    // row; `at` is where the menu goes, in global coordinates.
    void rowMenuRequested(int row, QPoint at);
    // The same where there is no row: a right-click below the rows or on an
    // empty list, or the keys with no row focused.
    void emptyMenuRequested(QPoint at);
    // Every row was replaced.
    void rowsReplaced();

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void Attach(QAbstractItemModel* viewModel);
    void OnRowsReplaced();
    void OnCurrentRowChanged(const QModelIndex& current, const QModelIndex& previous);
    void OnFocusRested();
    void Activate(int row);
    // The source row of a view index, -1 for none; the view index of a
    // source row's cell.
    [[nodiscard]] int SourceRow(const QModelIndex& viewIndex) const;
    [[nodiscard]] QModelIndex ViewIndex(int row, int column) const;

    QAbstractItemModel* source_;
    ReportModel* own_ = nullptr;  // the source, when the list made it
    QAbstractProxyModel* proxy_ = nullptr;
    OpenOn openOn_;
    QTimer* rest_;
    int openedRow_ = -1;         // the row opened last on this page
    bool quiet_ = false;         // the program, not the user, is moving the focused row
    bool rowsLeaving_ = false;   // rows are being removed from the view
    bool mousePicking_ = false;  // a left-button press is moving the focused row
};

}  // namespace trevolin
