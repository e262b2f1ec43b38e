#include "windows/RowNote.h"

#include <QPointer>
#include <QTimer>

#include "windows/ReportList.h"

namespace trevolin {

RowNote::RowNote(ReportList* list) : QLabel(list), list_(list), hide_(new QTimer(this)) {
    setObjectName(QStringLiteral("rowNote"));
    setFrameShape(QFrame::Box);
    setMargin(2);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::ToolTipBase));
    colours.setColor(QPalette::WindowText, colours.color(QPalette::ToolTipText));
    setPalette(colours);
    hide();
    hide_->setSingleShot(true);
    hide_->setInterval(kShownMs);
    connect(hide_, &QTimer::timeout, this, &QWidget::hide);
    connect(list, &ReportList::rowsReplaced, this, [this] {
        ++fills_;
        hide();
    });
}

QString CopiedNote() { return QStringLiteral("已复制"); }

std::function<void(const QString&)> RowNote::Later(int row) {
    return [note = QPointer<RowNote>(this), row, fills = fills_](const QString& text) {
        if (note && note->fills_ == fills) note->Show(row, text);
    };
}

void RowNote::Show(int row, const QString& text) {
    if (!isVisible() || row != row_) lines_.clear();
    row_ = row;
    if (!lines_.contains(text)) lines_.append(text);
    setText(lines_.join(QLatin1Char('\n')));
    adjustSize();
    resize(qMin(width(), list_->width() - 4), height());
    const QPoint place = list_->mapFromGlobal(list_->NotePlace(row, height()));
    move(qBound(2, place.x() + 4, qMax(2, list_->width() - width() - 2)), qMax(0, place.y()));
    show();
    raise();
    hide_->start();
}

}  // namespace trevolin
