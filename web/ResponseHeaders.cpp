#include "web/ResponseHeaders.h"

#include "text/CodePage.h"
#include "text/TextOps.h"
#include "web/Cookies.h"
#include "web/WebAccess.h"

namespace trevolin {

Text QuotedTextBetween(const Text& source, const Text& left, const Text& right,
                       std::optional<int> start, bool ignoreCase) {
    static const Text quoteWord = "#引号"_cp;
    const Text leftMarker = ReplaceText(left, quoteWord, "\"", std::nullopt, std::nullopt, true);
    const Text rightMarker = ReplaceText(right, quoteWord, "\"", std::nullopt, std::nullopt, true);
    const int p = FindText(source, leftMarker, start, ignoreCase);
    if (p == -1) return {};
    const int inner = p + TextLength(leftMarker);
    const int q = FindText(source, rightMarker, inner, ignoreCase);
    if (q == -1) return {};
    return TextMid(source, inner, q - inner);
}

Text StatusTextOf(const Text& headerBlock) {
    // The status starts after "HTTP/1.1 " and runs to the end of its line.
    const int lineEnd = FindText(headerBlock, "\r\n", 10);
    return lineEnd > 10 ? TextMid(headerBlock, 10, lineEnd - 10) : Text();
}

namespace {

bool IsLocationLine(const Text& line) { return CompareText(TextLeft(line, 10), "Location: ", false) == 0; }
Text LocationValue(const Text& line) { return TextMid(line, 11, TextLength(line)); }

}  // namespace

std::optional<Text> RedirectTargetOf(const Text& headerBlock) {
    std::optional<Text> target;
    for (const Text& line : SplitText(headerBlock, "\r\n").items()) {
        if (IsLocationLine(line)) target = LocationValue(line);
    }
    return target;
}

Text ContentTypeCharset(const Text& headerBlock) {
    for (const Text& line : SplitText(headerBlock, "\r\n").items()) {
        if (CompareText(TextLeft(line, 13), "Content-Type:", false) != 0) continue;
        const int at = FindText(line, "charset=", std::nullopt, true);
        if (at == -1) return {};
        Text charset = line.substr(static_cast<std::size_t>(at) + 7);
        if (charset.starts_with('"')) charset.erase(0, 1);
        return charset.substr(0, charset.find_first_of("; \t\""));
    }
    return {};
}

void ApplyResponseHeaders(const Text& headerBlock, WebAccessArgs& args) {
    args.ErrorText = StatusTextOf(headerBlock);

    args.ResponseHeaders = ReplaceText(headerBlock, "Set-Cookie", "Set-Cookie", std::nullopt,
                                       std::nullopt, false);
    for (const Text& line : SplitText(args.ResponseHeaders, "\r\n").items()) {
        if (FindText(line, "Set-Cookie") != -1) {
            const Text cookie =
                FindText(line, ";") != -1
                    ? QuotedTextBetween(line, "Set-Cookie:", ";")
                    : ReplaceText(line, "Set-Cookie:", std::nullopt, std::nullopt, std::nullopt,
                                  false);
            args.NewCookies += TrimSpaces(cookie) + "; ";
        }
        if (IsLocationLine(line)) args.RedirectTarget = LocationValue(line);
    }
    args.NewCookies = TextLength(args.NewCookies) < 3
                          ? Text()
                          : TextLeft(args.NewCookies, TextLength(args.NewCookies) - 2);
    if (args.SendCookies) MergeCookies(*args.SendCookies, args.NewCookies);
}

}  // namespace trevolin
