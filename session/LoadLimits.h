#pragma once

// How many loads run at once, for the window and the command line alike.

namespace trevolin {

// Loads at once to one host, the share-search site's above all, whoever
// started them.
inline constexpr int kLoadsPerHostAtOnce = 4;

// Net disks are asked politely: how many checks at once go to one of their
// hosts is the rules file's (CheckRequestsAtOnce), apart from the site's
// loads even where the two share a host.

}  // namespace trevolin
