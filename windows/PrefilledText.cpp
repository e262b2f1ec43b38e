#include "windows/PrefilledText.h"

#include <QEvent>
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
    // After the event that brought the focus: a click goes on to place the
    // cursor, which would undo a selection made now.
    QTimer::singleShot(0, this, [this] {
        if (box_->hasFocus() && box_->text() == prefilled_) box_->selectAll();
    });
    return false;
}

}  // namespace trevolin
