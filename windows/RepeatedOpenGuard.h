#pragma once

// Stands between a window and the desktop's link opener and drops a link
// handed over again within kRepeatMs of the last time it went to the desktop:
// clicking a row over and over, or Enter on it, opens one browser tab, not one
// per click. After that pause the same link opens again.

#include <QObject>
#include <unordered_map>

#include "windows/DesktopSeams.h"
#include "windows/MonotonicClock.h"

namespace trevolin {

class RepeatedOpenGuard final : public QObject, public LinkOpener {
    Q_OBJECT

  public:
    static constexpr qint64 kRepeatMs = 2000;

    // `opener` outlives the guard; the guard is owned by `parent`.
    RepeatedOpenGuard(LinkOpener* opener, QObject* parent, MonotonicClock now = SteadyClock());

    // Hands `link` on unless it went to the desktop less than kRepeatMs ago;
    // a link dropped so reports no failure either.
    void Open(const Text& link, OpenFailed failed) override;
    // For tests: the clock the pause is measured on.
    void SetClock(MonotonicClock now) { now_ = std::move(now); }

  private:
    LinkOpener* opener_;
    MonotonicClock now_;
    std::unordered_map<Text, qint64> openedAt_;  // links handed on within the pause
};

}  // namespace trevolin
