#pragma once

namespace trevolin::bench {

// Opens the search window, shows one search, then leaves it alone for
// `seconds` and prints "<wake-ups per second> <cpu ms>" of the client's
// process over that time. Call it before a QApplication exists: the sample
// site is forked off first, so that its threads count for nothing here.
int ProbeIdleWakeUps(int argc, char** argv, int seconds);

// The same for the window's controls built by plain Qt, shown and left alone:
// what Qt itself does while nothing happens.
int ProbeBareIdleWakeUps(int argc, char** argv, int seconds);

}  // namespace trevolin::bench
