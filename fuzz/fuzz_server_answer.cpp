#include <cctype>

#include "fuzz/FuzzInput.h"
#include "sources/ServerAnswer.h"

using namespace trevolin;

// A search server's answer, whatever bytes it is: rows only with links of the
// allowed schemes, plain ASCII, titles on one line, at most the row limit.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the status and whether the body was cut short.
    const int statuses[] = {200, 400, 401, 500};
    const int status = statuses[data[0] % 4];
    const bool cutShort = (data[0] & 4) != 0;
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    const SourceAnswer answer = ParseServerAnswer(status, body, cutShort);
    FUZZ_CHECK(answer.rows.size() <= kMostServerRows);
    FUZZ_CHECK(answer.ok || !answer.error.empty());
    FUZZ_CHECK(answer.error.find('\n') == std::string::npos);
    for (const SourceRow& row : answer.rows) {
        std::string scheme;
        for (const char c : row.shareLink) {
            FUZZ_CHECK(static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7f);
            if (c == ':') break;
            scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        FUZZ_CHECK(scheme == "http" || scheme == "https" || scheme == "magnet" || scheme == "ed2k");
        FUZZ_CHECK(row.title.find_first_of("\r\n\t") == std::string::npos);
    }
    return 0;
}
