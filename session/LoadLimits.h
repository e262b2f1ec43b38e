#pragma once

// How many loads run at once, for the window and the command line alike.

namespace trevolin {

// Loads at once to one host, the share-search site's above all, whoever
// started them.
inline constexpr int kLoadsPerHostAtOnce = 4;

// Net disks are asked politely: at most this many checks at once towards one
// of their hosts, apart from the site's loads even where the two share a host.
inline constexpr int kChecksPerCloudHostAtOnce = 2;

}  // namespace trevolin
