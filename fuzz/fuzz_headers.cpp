/*
 * Splits the input into three texts. The first is applied as response headers, once with no
 * cookies and once with the second as cookies to send. The second and third are merged as old and
 * incoming cookies.
 */
#include "fuzz/FuzzInput.h"
#include "text/TextOps.h"
#include "web/Cookies.h"
#include "web/ResponseHeaders.h"
#include "web/WebAccess.h"

using namespace trevolin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::Parts(data, size, 3);
    WebAccessArgs plain;
    ApplyResponseHeaders(parts[0], plain);
    WebAccessArgs withCookies{.SendCookies = parts[1]};
    ApplyResponseHeaders(parts[0], withCookies);
    FUZZ_CHECK(RemoveSpaces(*withCookies.SendCookies) == *withCookies.SendCookies);

    Text old = parts[1];
    Text incoming = parts[2];
    const Text merged = MergeCookies(old, incoming);
    // MergeCookies must leave `old` equal to the text it returns.
    FUZZ_CHECK(merged == old);
    FUZZ_CHECK(RemoveSpaces(merged) == merged);
    (void)QuotedTextBetween(parts[0], parts[1], parts[2], static_cast<int>(parts[2].size()) - 3, true);
    (void)CookieName(parts[1]);
    (void)CookieValue(parts[1]);
    return 0;
}
