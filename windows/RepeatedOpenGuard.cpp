#include "windows/RepeatedOpenGuard.h"

namespace trevolin {

RepeatedOpenGuard::RepeatedOpenGuard(LinkOpener* opener, QObject* parent, MonotonicClock now)
    : QObject(parent), opener_(opener), now_(std::move(now)) {
    setObjectName(QStringLiteral("repeatedOpenGuard"));
}

void RepeatedOpenGuard::Open(const Text& link, OpenFailed failed) {
    const qint64 now = now_();
    // Only links of the last moments are kept: the map stays a few entries long.
    std::erase_if(openedAt_,
                  [now](const auto& opened) { return now - opened.second >= kRepeatMs; });
    if (openedAt_.contains(link)) return;
    openedAt_.emplace(link, now);
    opener_->Open(link, std::move(failed));
}

}  // namespace trevolin
