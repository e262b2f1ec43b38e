#include <string>

#include "fuzz/FuzzInput.h"
#include "sources/RowText.h"
#include "sources/SiteRules.h"

using namespace trevolin;

// A user's rules file and the fields its patterns pull out of a page,
// whatever bytes they are: rules or one line saying why not; a title on one
// line without blanks at its ends; a resolved link in plain ASCII without
// blanks or control characters.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0: {
            const SiteRulesRead read = ParseSiteRules(body, "fuzz.json");
            FUZZ_CHECK(read.rules.has_value() != !read.error.empty());
            FUZZ_CHECK(read.error.find('\n') == std::string::npos);
            if (read.rules) FUZZ_CHECK(!read.rules->rows.empty() && !read.rules->name.empty());
            break;
        }
        case 1: {
            std::u16string html;
            for (std::size_t i = 0; i + 1 < body.size(); i += 2) {
                html += static_cast<char16_t>(static_cast<unsigned char>(body[i]) |
                                              static_cast<unsigned char>(body[i + 1]) << 8);
            }
            const std::string title = PlainTextOfHtml(html);
            FUZZ_CHECK(title.find_first_of("\r\n\t") == std::string::npos);
            FUZZ_CHECK(title.empty() || (title.front() != ' ' && title.back() != ' '));
            break;
        }
        default: {
            const std::optional<std::string> link = ResolveLink("http://127.0.0.1/a/b?c", body);
            if (link && IsHttpLink(*link)) {
                for (const char c : *link) {
                    FUZZ_CHECK(static_cast<unsigned char>(c) > 0x20 &&
                               static_cast<unsigned char>(c) < 0x7f);
                }
            }
            (void)TimeMsOfDate(body);
            break;
        }
    }
    return 0;
}
