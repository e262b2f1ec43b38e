#pragma once

namespace trevolin::bench {

// Drives the search window with its background checks on against the sample
// site, the share of each of a page's 10 rows on a net disk of its own (ten
// loopback hosts, 127.0.0.1 to 127.0.0.10) whose share page is 100 MB with
// the alive marker in its first KiB, and prints one figure a line:
//
//   baseline_rss_mb   the window shown, before the search
//   peak_rss_mb       the most the process held from the search until every
//                     verdict was in (VmHWM, reset at the search, and VmRSS
//                     sampled every 10 ms)
//   verdicts_ms       page shown -> every verdict in; -1 when not in 30 s
//                     (60 s with the limits lifted)
//   rows, alive       rows on the page, and how many of them the checks found alive
//   sent_kib_max      the most body any net disk got off its hands before
//   sent_kib_min      the check ended the transfer (KiB, socket buffers included)
//   requests          requests the ten net disks received
//
// With `liftLimits` each check may read the whole 100 MB for up to 60 s: the
// same page as the checks would meet it without their body limit.
//
// Needs a QApplication and must run before anything reads the net-disk
// rules: it points XDG_CONFIG_HOME at rules of its own.
int ProbeCheckMemory(bool liftLimits);

}  // namespace trevolin::bench
