#pragma once

namespace trevolin::bench {

// Drives the real search window against the sample site through a latency
// proxy and prints one figure a line, "<name> <value>", times in ms:
//
//   round_trip            the proxy's round trip
//   cold_search           a search on a new connection (the first load)
//   search, next_page,    click to rows shown, once every connection is warm;
//   jump                  one line per cycle
//   selection_link        click on a row to the link handed to the desktop
//   selection_members     click on a row to the member window filled
//   connections_20_loads  connections opened for 20 searches in a row
//
// A figure that timed out reads -1. Needs a QApplication.
int ProbeLatency(bool tls);

}  // namespace trevolin::bench
