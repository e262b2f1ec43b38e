#include "windows/EscapeGuard.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

namespace trevolin {
namespace {

// Set on a menu when one of its items is chosen, cleared as it shows.
constexpr char kChosenProperty[] = "trevolinItemChosen";

[[nodiscard]] bool IsPopupWindow(const QObject* object) {
    const auto* widget = qobject_cast<const QWidget*>(object);
    return widget != nullptr && widget->isWindow() && widget->windowType() == Qt::Popup;
}

}  // namespace

EscapeGuard::EscapeGuard(QObject* window, MonotonicClock now)
    : QObject(window), now_(std::move(now)) {
    setObjectName(QStringLiteral("escapeGuard"));
    qApp->installEventFilter(this);
}

void EscapeGuard::PopupClosedByItself() { closedAt_ = now_(); }

bool EscapeGuard::Swallows() const {
    return closedByInput_ || (closedAt_ && now_() - *closedAt_ < kQuietMs);
}

void EscapeGuard::NoteInputToPopup() {
    if (inputToPopup_) return;
    inputToPopup_ = true;
    QTimer::singleShot(0, this, [this] { inputToPopup_ = closedByInput_ = false; });
}

void EscapeGuard::OnMenuChoice() {
    if (QObject* menu = sender()) menu->setProperty(kChosenProperty, true);
}

bool EscapeGuard::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
            // While a popup is open, every key goes to it.
            if (QApplication::activePopupWidget() != nullptr) NoteInputToPopup();
            break;
        case QEvent::KeyRelease:
            // The press, and every shortcut it set off, has been handled.
            inputToPopup_ = closedByInput_ = false;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            // A popup gets every click while it is open; one beside it closes
            // it, which the user did not aim at the popup.
            const auto* widget = qobject_cast<const QWidget*>(watched);
            const QWidget* popup = widget != nullptr ? widget->window() : nullptr;
            if (popup == nullptr || !IsPopupWindow(popup)) break;
            const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            if (popup->rect().contains(popup->mapFromGlobal(at))) NoteInputToPopup();
            break;
        }
        case QEvent::Show:
            if (auto* menu = qobject_cast<QMenu*>(watched);
                menu != nullptr && IsPopupWindow(menu)) {
                menu->setProperty(kChosenProperty, false);
                connect(menu, &QMenu::triggered, this, &EscapeGuard::OnMenuChoice,
                        Qt::UniqueConnection);
            }
            break;
        case QEvent::Hide:
            if (!IsPopupWindow(watched)) break;
            if (inputToPopup_) {
                closedByInput_ = true;
            } else if (!watched->property(kChosenProperty).toBool()) {
                PopupClosedByItself();
            }
            break;
        default:
            break;
    }
    return false;
}

}  // namespace trevolin
