#include "session/ShareState.h"

#include "shares/ShareCheck.h"

namespace trevolin {

QString ShareStateName(ShareState state) {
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
    return {};
}

}  // namespace trevolin
