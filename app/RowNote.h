#pragma once

// A short note beside a list row, saying why the row opened nothing. It
// goes away by itself, when the list is refilled, or on the next note; it
// never takes the focus or waits for the user.

#include <QLabel>

class QTimer;

namespace trevolin {

class ReportList;

class RowNote : public QLabel {
public:
    static constexpr int kShownMs = 4000;

    explicit RowNote(ReportList* list);

    void Show(int row, const QString& text);

private:
    ReportList* list_;
    QTimer* hide_;
};

}  // namespace trevolin
