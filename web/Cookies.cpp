#include "web/Cookies.h"

#include <vector>

#include "text/TextOps.h"

namespace trevolin {

Text CookieName(const Text& pair) {
    const int equals = FindText(pair, "=", std::nullopt, true);
    if (equals == -1) return TrimSpaces(pair);
    return TrimSpaces(TextLeft(pair, equals - 1));
}

Text CookieValue(const Text& pair) {
    const int equals = FindText(pair, "=", std::nullopt, true);
    if (equals == -1) return {};
    return TextRight(pair, TextLength(pair) - equals);
}

Text MergeCookies(Text& old, Text& incoming) {
    old = RemoveSpaces(old);
    incoming = RemoveSpaces(incoming);
    if (incoming.empty()) return old;

    std::vector<Text> names;
    std::vector<Text> values;
    for (const Text& pair : SplitText(old, ";").items()) {
        names.push_back(CookieName(pair));
        values.push_back(CookieValue(pair));
    }
    for (const Text& pair : SplitText(incoming, ";").items()) {
        const Text name = CookieName(pair);
        const Text value = CookieValue(pair);
        bool found = false;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (OrdinalCompare(names[i], name) == 0) {
                values[i] = value;
                found = true;
                break;
            }
        }
        if (!found) {
            names.push_back(name);
            values.push_back(value);
        }
    }
    Text merged;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (OrdinalCompare(values[i], "deleted") == 0 || names[i].empty() || values[i].empty()) {
            continue;
        }
        merged += names[i] + "=" + values[i] + ";";
    }
    old = ReplaceText(merged, ";;", ";", std::nullopt, std::nullopt, true);
    return old;
}

}  // namespace trevolin
