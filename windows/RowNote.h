#pragma once

// A short note beside a list row, saying why the row opened nothing, or that
// it was copied. It goes away by itself, when the list is refilled, or on a
// note for another row; a second note for the same row while it shows is
// added as a line. A note for row -1 goes over the list's first row. It never
// takes the focus or waits for the user.

#include <QLabel>
#include <QStringList>
#include <functional>

class QTimer;

namespace trevolin {

class ReportList;

class RowNote : public QLabel {
  public:
    static constexpr int kShownMs = 4000;

    explicit RowNote(ReportList* list);

    void Show(int row, const QString& text);
    // Shows a note at `row` when it is called, unless the list has been
    // refilled since or the note is gone: for an answer that comes later.
    [[nodiscard]] std::function<void(const QString& text)> Later(int row);

  private:
    ReportList* list_;
    QTimer* hide_;
    int row_ = -1;
    QStringList lines_;
    unsigned long long fills_ = 0;  // how often the list was refilled
};

// The note at a row whose text went to the clipboard.
[[nodiscard]] QString CopiedNote();

}  // namespace trevolin
