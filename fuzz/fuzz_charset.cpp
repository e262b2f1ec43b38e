#include "fuzz/FuzzInput.h"
#include "text/PageDecoder.h"
#include "text/TextOps.h"
#include "web/CodePages.h"

using namespace trevolin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The body as it came, and the same body behind a declaration of a
    // charset name taken from the input.
    const Bytes body(data, size);
    Text result = BytesToText(body);
    RedecodeDeclaredCharset(result, body);
    FUZZ_CHECK(result.find('\0') == Text::npos);

    const auto parts = fuzz::Parts(data, size, 2);
    std::string name;
    for (char c : parts[0].substr(0, 40)) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            name += c;
        }
    }
    const Bytes declared("<meta charset=" + name + ">" + parts[1]);
    Text page = BytesToText(declared);
    RedecodeDeclaredCharset(page, declared);
    FUZZ_CHECK(page.find('\0') == Text::npos);

    // The page loads' decoding, of any bytes under any declared name.
    (void)PageTextUtf16(body);
    (void)PageTextUtf16(declared);
    // Net-disk pages: the same bytes under a header charset named by the input.
    (void)DecodePage(body.str(), name, PageOrder::Browser);
    (void)DecodePage(declared.str(), name, PageOrder::Browser);

    (void)WideToAnsi(body);
    (void)AnsiToWide(BytesToText(body));
    return 0;
}
