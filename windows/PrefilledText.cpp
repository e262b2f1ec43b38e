#include "windows/PrefilledText.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QTimer>

namespace trevolin {

PrefilledText::PrefilledText(QLineEdit* box) : QObject(box), box_(box), prefilled_(box->text()) {
    setObjectName(QStringLiteral("prefilledText"));
    box_->installEventFilter(this);
}

bool PrefilledText::eventFilter(QObject* watched, QEvent* event) {
    if (watched != box_ || event->type() != QEvent::FocusIn) return false;
    box_->removeEventFilter(this);
    if (box_->text() != prefilled_) return false;
    if (static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason) {
        box_->selectAll();
        return false;
    }
    // After the click that brought the focus, which goes on to place the
    // cursor and would undo a selection made now.
    QTimer::singleShot(0, this, [this] {
        if (box_->hasFocus() && box_->text() == prefilled_) box_->selectAll();
    });
    return false;
}

}  // namespace trevolin
