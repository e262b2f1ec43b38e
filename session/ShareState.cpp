/*
 * Maps share states and verdicts to the text the result and member lists show. Verdict states
 * borrow VerdictName, so a state shows the same words as its verdict, while in-progress and
 * detail-page states have their own strings. StateOf returns exactly the five states IsVerdict
 * accepts, so any state built from a verdict counts as one. AgoText and StateTipLines build
 * tooltip text; the latter adds a check time and reason only to verdict states.
 */
#include "session/ShareState.h"

#include <algorithm>

#include "shares/ShareCheck.h"

namespace trevolin {

QString ShareStateName(ShareState state) {
    // Unresolved gives an empty name, which StateTipLines treats as no tooltip at all.
    switch (state) {
        case ShareState::Unresolved:
            return {};
        case ShareState::Resolving:
            return QStringLiteral("正在读取详情页");
        case ShareState::Checking:
            return QStringLiteral("正在检查");
        case ShareState::Alive:
            return QString::fromUtf8(VerdictName(Verdict::Alive));
        case ShareState::Reachable:
            return QString::fromUtf8(VerdictName(Verdict::Reachable));
        case ShareState::Dead:
            return QString::fromUtf8(VerdictName(Verdict::Dead));
        case ShareState::NeedsCode:
            return QString::fromUtf8(VerdictName(Verdict::NeedsCode));
        case ShareState::Unknown:
            return QString::fromUtf8(VerdictName(Verdict::Unknown));
        case ShareState::NoLink:
            return QStringLiteral("详情页中没有分享链接");
        case ShareState::DetailFailed:
            return QStringLiteral("详情页加载失败");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

ShareState StateOf(Verdict verdict) {
    switch (verdict) {
        case Verdict::Alive:
            return ShareState::Alive;
        case Verdict::Reachable:
            return ShareState::Reachable;
        case Verdict::Dead:
            return ShareState::Dead;
        case Verdict::NeedsCode:
            return ShareState::NeedsCode;
        case Verdict::Unknown:
            // Unknown and any value outside the listed verdicts both give ShareState::Unknown.
            break;
    }
    return ShareState::Unknown;
}

bool IsVerdict(ShareState state) {
    return state == ShareState::Alive || state == ShareState::Reachable ||
           state == ShareState::Dead || state == ShareState::NeedsCode ||
           state == ShareState::Unknown;
}

QString AgoText(qint64 thenMs, qint64 nowMs) {
    // Clamped at zero so a time slightly ahead of now reads as just now; whole units only, e.g.
    // 7,500,000 ms is 7,500 s, below 86,400, so 7,500 / 3,600 gives 2 hours.
    const qint64 seconds = std::max<qint64>(0, (nowMs - thenMs) / 1000);
    if (seconds < 60) return QStringLiteral("刚刚");
    if (seconds < 3600) return QString::number(seconds / 60) + QStringLiteral(" 分钟前");
    if (seconds < 86400) return QString::number(seconds / 3600) + QStringLiteral(" 小时前");
    return QString::number(seconds / 86400) + QStringLiteral(" 天前");
}

QString StateTipLines(ShareState state, const QString& shown, const QString& why,
                      qint64 checkedAtMs, qint64 nowMs) {
    // An empty name, as for Unresolved, gives no tooltip text at all.
    if (shown.isEmpty()) return {};
    QString lines = QStringLiteral("状态：") + shown;
    // In-progress and detail-page states show only the state line, with no time or reason.
    if (!IsVerdict(state)) return lines;
    // A checkedAtMs of 0 means the time is not known, so no age is shown.
    if (checkedAtMs > 0) {
        lines += QStringLiteral("（") + AgoText(checkedAtMs, nowMs) + QStringLiteral("检查）");
    }
    if (!why.isEmpty()) lines += QStringLiteral("\n原因：") + why;
    return lines;
}

}  // namespace trevolin
