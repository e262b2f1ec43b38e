#include "windows/PlainToolTip.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>

namespace trevolin {
namespace {

// Answers the view's tooltip events in its place.
class PlainToolTipFilter final : public QObject {
  public:
    PlainToolTipFilter(QAbstractItemView* view) : QObject(view), view_(view) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip || watched != view_->viewport()) return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = view_->indexAt(help->pos());
        const QString tip = index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), PlainToolTip(tip), view_->viewport(),
                               view_->visualRect(index));
        }
        return true;
    }

  private:
    QAbstractItemView* view_;
};

}  // namespace

QString PlainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

void ShowPlainToolTips(QAbstractItemView* view) {
    view->viewport()->installEventFilter(new PlainToolTipFilter(view));
}

}  // namespace trevolin
