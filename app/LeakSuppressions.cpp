// Built into the client only with LeakSanitizer. The desktop's D-Bus library
// keeps connection data for the life of the process, which the leak check
// reports at every exit; only that library's allocations are set aside, so a
// sanitizer build run by hand reports the client's own leaks alone.

extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
