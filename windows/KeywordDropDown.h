#pragma once

// The search box's drop-down of earlier keywords: the history's entries that
// hold what was typed, most recent first, in a small window of its own under
// the box. It never takes the focus nor grabs the mouse: the box keeps the
// keyboard and hands the drop-down the keys that move and choose, and a click
// anywhere else closes it and still does its own job. When it closes by
// itself (nothing left to offer, a click beside it, the window moved), an Esc
// that follows at once is taken as meant for it, not for the window.

#include <QFrame>
#include <QStringList>

class QLineEdit;
class QListView;
class QModelIndex;
class QStringListModel;

namespace trevolin {

class KeywordHistory;

class KeywordDropDown : public QFrame {
    Q_OBJECT

  public:
    // Owned by `box`'s window; `history` outlives it.
    KeywordDropDown(QLineEdit* box, KeywordHistory* history);

    [[nodiscard]] QListView* List() const { return list_; }
    // What the drop-down lists, top first.
    [[nodiscard]] QStringList Entries() const;

  signals:
    // The user chose `keyword` by Enter or a click; the box holds exactly it.
    void chosen(const QString& keyword);

  protected:
    // Installed on the whole application while the drop-down is open.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    // What the user typed changed: list the entries holding it, or close.
    void Offer(const QString& typed);
    // The history changed while open: list anew, the cursor kept on `row`.
    void Refill(int row);
    void PlaceUnderBox();
    [[nodiscard]] bool HandleKey(int key);
    void MoveCursor(int rows);
    void Choose(const QModelIndex& entry);
    void ForgetEntryUnderCursor();
    // Closes at the user's word: a key meant for the drop-down, or a choice.
    void CloseByUser();

    QLineEdit* box_;
    KeywordHistory* history_;
    QListView* list_;
    QStringListModel* entries_;
    QString typed_;  // what the entries hold, as the user last typed it
    bool closingByUser_ = false;
};

}  // namespace trevolin
