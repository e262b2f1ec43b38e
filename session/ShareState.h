#pragma once

// What is known of a share, shared by the result list and the member list.

#include <QString>
#include <Qt>

namespace trevolin {

// What is known of a row's share, in the order a row goes through.
enum class ShareState {
    Unresolved,  // nothing asked yet (automatic checks are off)
    Resolving,   // its detail page is loading
    Checking,    // its share link is being checked
    Alive,
    Reachable,
    Dead,
    NeedsCode,
    Unknown,
    NoLink,        // its detail page holds no share link
    DetailFailed,  // its detail page could not be loaded
};

// "有效", "已失效", ...: a state as the window names it; empty for Unresolved.
[[nodiscard]] QString ShareStateName(ShareState state);

enum class Verdict;

// The state a check's verdict puts a share in.
[[nodiscard]] ShareState StateOf(Verdict verdict);

// Whether a check said this of the share (as opposed to its being looked into
// or its detail page failing).
[[nodiscard]] bool IsVerdict(ShareState state);

// "3 分钟前": how long ago a time since the epoch was, for a tooltip.
[[nodiscard]] QString AgoText(qint64 thenMs, qint64 nowMs);

// A share's state as its tooltip says it: "状态：有效（2 小时前检查）", and on
// a line of its own the verdict's reason, "原因：超时", when it gave one.
// `shown` is the state as named there; `why` the verdict's reason or the
// failure's own words; `checkedAtMs` 0 when not known.
[[nodiscard]] QString StateTipLines(ShareState state, const QString& shown, const QString& why,
                                    qint64 checkedAtMs, qint64 nowMs);

// The data roles of every model of shares, one number each, so that one view
// proxy reads either list and no two roles of two models share a number.
enum ItemRole : int {
    kShareStateRole = Qt::UserRole + 2,  // the row's ShareState as an int
    kOrderRole,                          // where its source lists the row (qlonglong); 0 listed no more
    kOpenLinkRole,                       // the share link as it opens (QByteArray); empty unknown
    kCloudRole,                          // the net disk's id in the cloud rules
    kSourceRole,                         // the name of the row's source
};

}  // namespace trevolin
