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

// The data role of a row's ShareState as an int, in every model of shares, so
// one view proxy draws the state of either list.
inline constexpr int kShareStateRole = Qt::UserRole + 2;

}  // namespace trevolin
