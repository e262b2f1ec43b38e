#include "text/PageDecoder.h"

#include <algorithm>
#include <optional>

#include "text/CodePage.h"
#include "text/Iconv.h"
#include "text/Utf8.h"

namespace trevolin {
namespace {

constexpr std::size_t kDeclarationWindow = 1024;

char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool IsWordChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

bool IsNameChar(char16_t c) { return c == u'-' || IsWordChar(c); }

// Whether `word` (lower case ASCII) stands at `at`, in any letter case.
bool WordAt(std::u16string_view text, std::size_t at, std::string_view word) {
    if (at + word.size() > text.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (AsciiLower(text[at + i]) != static_cast<char16_t>(word[i])) return false;
    }
    return true;
}

std::size_t NameLength(std::u16string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && IsNameChar(text[end])) ++end;
    return end - at;
}

// The name after "charset=" at `at`: one character that is no letter, digit
// or '_' may lead it, and is taken as the lead when a name follows it.
std::optional<std::u16string_view> NameAt(std::u16string_view text, std::size_t at) {
    if (at < text.size() && !IsWordChar(text[at])) {
        if (const std::size_t length = NameLength(text, at + 1); length > 0) return text.substr(at + 1, length);
    }
    if (const std::size_t length = NameLength(text, at); length > 0) return text.substr(at, length);
    return std::nullopt;
}

// The first "<meta" that has, later on its line with at least one character
// between, a "charset=" followed by a name; the first such name after it.
std::optional<std::u16string_view> MetaCharsetIn(std::u16string_view text) {
    for (std::size_t meta = 0; meta < text.size(); ++meta) {
        if (!WordAt(text, meta, "<meta")) continue;
        const std::size_t lineEnd = std::min(text.find(u'\n', meta + 5), text.size());
        for (std::size_t at = meta + 6; at < lineEnd; ++at) {
            if (!WordAt(text, at, "charset=")) continue;
            if (std::optional<std::u16string_view> name = NameAt(text, at + 8)) return name;
        }
    }
    return std::nullopt;
}

// Where a declaration may stand: the first bytes, up to the first zero byte.
std::string_view Head(std::string_view bytes) {
    const std::string_view head = bytes.substr(0, kDeclarationWindow);
    return head.substr(0, head.find('\0'));
}

// Names some pages use that iconv spells differently.
std::string IconvNameFor(std::string_view name) {
    auto is = [name](std::string_view other) {
        return name.size() == other.size() &&
               std::equal(name.begin(), name.end(), other.begin(), [](char a, char b) {
                   return AsciiLower(static_cast<unsigned char>(a)) == AsciiLower(static_cast<unsigned char>(b));
               });
    };
    if (is("unicode")) return "UTF-16LE";
    if (is("unicodefffe")) return "UTF-16BE";
    return std::string(name);
}

// The charset a named source stands for: empty for code page 936, else an
// iconv name; nothing when the source names none iconv knows.
std::optional<std::string> CharsetNamed(std::string_view name) {
    if (name.empty()) return std::nullopt;
    if (NamesCodePage936(name)) return std::string();
    std::string iconvName = IconvNameFor(name);
    if (!IconvKnows(iconvName.c_str())) return std::nullopt;
    return iconvName;
}

std::optional<std::string> ByteOrderMark(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return "UTF-8";
    if (bytes.starts_with("\xFF\xFE")) return "UTF-16LE";
    if (bytes.starts_with("\xFE\xFF")) return "UTF-16BE";
    return std::nullopt;
}

// Valid UTF-8 with at least one character beyond ASCII.
bool IsUtf8WithNonAscii(std::string_view bytes) {
    bool nonAscii = false;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = Utf8SequenceLength(bytes.substr(i));
        if (length == 0) return false;
        nonAscii = nonAscii || length > 1;
        i += length;
    }
    return nonAscii;
}

}  // namespace

bool NamesCodePage936(std::string_view name) {
    // iconv's "GB2312" is the strict subset and would turn every GBK-only
    // character into a stand-in: every one of these means code page 936.
    static constexpr std::string_view kNames[] = {"gb2312", "gbk",   "cp936",    "ms936",
                                                  "windows-936", "x-gbk", "csgb2312", "gb_2312-80"};
    return std::any_of(std::begin(kNames), std::end(kNames), [name](std::string_view known) {
        return name.size() == known.size() &&
               std::equal(name.begin(), name.end(), known.begin(), [](char a, char b) {
                   return AsciiLower(static_cast<unsigned char>(a)) == static_cast<char16_t>(b);
               });
    });
}

Text MetaCharset(std::string_view head) {
    const std::u16string text = Cp936ToUtf16(head);
    const std::optional<std::u16string_view> name = MetaCharsetIn(text);
    return name ? Text(name->begin(), name->end()) : Text();  // the name is ASCII
}

std::string PageCharset(std::string_view bytes, std::string_view headerCharset, PageOrder order) {
    auto declared = [bytes] { return CharsetNamed(MetaCharset(Head(bytes))); };
    if (order == PageOrder::Site) return declared().value_or(std::string());
    if (std::optional<std::string> mark = ByteOrderMark(bytes)) return *mark;
    if (std::optional<std::string> header = CharsetNamed(headerCharset)) return *header;
    if (std::optional<std::string> meta = declared()) return *meta;
    return IsUtf8WithNonAscii(bytes) ? "UTF-8" : std::string();
}

std::u16string DecodePage(std::string_view bytes, std::string_view headerCharset, PageOrder order) {
    const std::string charset = PageCharset(bytes, headerCharset, order);
    if (!charset.empty()) {
        if (std::optional<std::u16string> text = DecodeToUtf16(bytes, charset.c_str())) return std::move(*text);
    }
    return Cp936ToUtf16(bytes);
}

std::u16string DecodeDeclaredPage(std::string_view bytes, std::string_view headerCharset,
                                  std::string_view fallback) {
    std::optional<std::string> charset = ByteOrderMark(bytes);
    if (!charset) charset = CharsetNamed(headerCharset);
    if (!charset) charset = CharsetNamed(MetaCharset(Head(bytes)));
    if (!charset) charset = CharsetNamed(fallback);
    if (charset && !charset->empty()) {
        if (std::optional<std::u16string> text = DecodeToUtf16(bytes, charset->c_str())) return std::move(*text);
    }
    return Cp936ToUtf16(bytes);
}

}  // namespace trevolin
