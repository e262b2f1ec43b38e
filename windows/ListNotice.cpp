#include "windows/ListNotice.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QScrollBar>
#include <algorithm>

namespace trevolin {
namespace {

constexpr int kMargin = 4;  // from the list's sides

}  // namespace

ListNotice::ListNotice(QAbstractItemView* list) : QLabel(list->viewport()), list_(list) {
    setObjectName(QStringLiteral("listNotice"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Over rows it hides what lies behind; under them it looks like the list.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    hide();
    connect(this, &QLabel::linkActivated, this, [this] {
        // The action may show another notice, which drops this one's.
        if (const std::function<void()> act = act_) act();
    });
    list_->viewport()->installEventFilter(this);
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &ListNotice::Place);
}

void ListNotice::Show(const QString& text) {
    act_ = nullptr;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setTextFormat(Qt::PlainText);
    setText(text);
    setVisible(!text.isEmpty());
    Place();
}

void ListNotice::Show(const QString& text, const QString& action, std::function<void()> act) {
    act_ = std::move(act);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setTextFormat(Qt::RichText);
    setText(text.toHtmlEscaped() + QStringLiteral("&nbsp;&nbsp;<a href=\"act\">") +
            action.toHtmlEscaped() + QStringLiteral("</a>"));
    setVisible(true);
    Place();
}

bool ListNotice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        Place();
    }
    return QLabel::eventFilter(watched, event);
}

void ListNotice::Place() {
    if (isHidden()) return;
    const QRect area = list_->viewport()->rect();
    const int width = std::max(1, area.width() - 2 * kMargin);
    const int height = heightForWidth(width);
    int rowsEnd = 0;
    if (const QAbstractItemModel* rows = list_->model(); rows != nullptr && rows->rowCount() > 0) {
        const QRect last = list_->visualRect(rows->index(rows->rowCount() - 1, 0));
        rowsEnd = last.isValid() ? std::max(0, last.bottom() + 1) : area.height();
    }
    const int free = area.height() - rowsEnd;
    // Over rows it goes to the bottom; at the end of a long list, to the
    // top, so that the last row can always be seen.
    const QScrollBar* scroll = list_->verticalScrollBar();
    const bool atEnd = scroll->maximum() > 0 && scroll->value() == scroll->maximum();
    const int top = free >= height ? rowsEnd + (free - height) / 2
                    : atEnd        ? 0
                                   : area.height() - height;
    setGeometry(kMargin, std::max(0, top), width, height);
    raise();
}

}  // namespace trevolin
