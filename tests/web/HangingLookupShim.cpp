// Linked into the web tests ahead of the C library: the name lookup of one
// reserved host name hangs for a long time, as a resolver that never answers
// would; every other name goes to the C library's own lookup.

#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "tests/web/HangingLookup.h"

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** result) {
    if (node != nullptr && std::strcmp(node, trevolin::testing::kHangingLookupHost) == 0) {
        std::this_thread::sleep_for(trevolin::testing::kHangingLookupTime);
        return EAI_AGAIN;
    }
    using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto real = reinterpret_cast<Lookup>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(node, service, hints, result);
}
