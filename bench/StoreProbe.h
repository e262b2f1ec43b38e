#pragma once

namespace trevolin::bench {

// Times what the local store costs the window and prints one figure a line:
//
//   startup_empty_ms      store opened, window built and shown, empty store (median)
//   startup_10000_ms      the same with 10,000 keywords in the history
//   popup_ms              one character typed over 500 keywords -> drop-down shown (median)
//   record_us             a search recorded, the window thread's part (median)
//   fresh_page_final      1 when every row of a page known to the store had its
//                         final state when the rows were shown, else 0
//   fresh_page_requests   requests beyond the result page itself for that page
//
// Needs a QApplication and must run before anything reads the net-disk rules.
int ProbeStore();

}  // namespace trevolin::bench
