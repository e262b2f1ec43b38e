#pragma once

namespace trevolin::bench {

// Drives the search window with its background checks on against the sample
// site through a latency proxy (the site's shares checked through the proxy
// too, as a net disk of its own) and prints one figure a line:
//
//   round_trip           the proxy's round trip (ms)
//   resolved_ms          page of 10 rows shown -> every share link known
//   verdicts_ms          page shown -> every verdict in
//   open_resolved_ms     click on a resolved row -> link handed to the desktop
//   longest_gap_ms       longest window-thread gap while a page resolves and checks
//   paging_back_requests requests to the site for a page seen before
//   spread_verdicts_ms   page shown -> every verdict in, 10 rows over 5 net disks
//
// A figure that timed out reads -1. Needs a QApplication and must run before
// anything reads the net-disk rules: it points XDG_CONFIG_HOME at rules of its own.
int ProbeShares();

}  // namespace trevolin::bench
