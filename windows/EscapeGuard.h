#pragma once

// Tells a window's Esc apart from an Esc meant for a popup that closed a
// moment before the key arrived: a menu or drop-down that vanished by itself
// (a new page closed the menu, a click beside it, the drop-down had nothing
// left to offer) takes no key, so the user's Esc for it would reach the
// window and end the program. Such an Esc, within kQuietMs of the close, is
// swallowed. A popup the user closed with a key or a click on it, or by
// choosing one of its items, leaves the next Esc to the window.

#include <QObject>
#include <optional>

#include "windows/MonotonicClock.h"

namespace trevolin {

class EscapeGuard final : public QObject {
    Q_OBJECT

  public:
    static constexpr qint64 kQuietMs = 400;

    // Watches every popup of the application (menus, a combo box's list);
    // owned by `window`, the one whose Esc it guards.
    explicit EscapeGuard(QObject* window, MonotonicClock now = SteadyClock());

    // A popup of the window's own that is no Qt popup window (the keyword
    // drop-down) closed with nothing of the user's meant for it.
    void PopupClosedByItself();
    // Whether an Esc now was meant for a popup: the same Esc closed one (it
    // reaches the window too when the popup lets it through), or one has
    // just closed by itself.
    [[nodiscard]] bool Swallows() const;
    // For tests: the clock the moment is measured on.
    void SetClock(MonotonicClock now) { now_ = std::move(now); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // A key or a click on a popup is being handled now, and what it closes
    // the user closed; it ends once the event loop runs again.
    void NoteInputToPopup();
    void OnMenuChoice();

    MonotonicClock now_;
    std::optional<qint64> closedAt_;  // when a popup last closed by itself
    bool inputToPopup_ = false;
    // A key or a click closed a popup, and that event is still being handled.
    bool closedByInput_ = false;
};

}  // namespace trevolin
