#pragma once

// A web page's bytes to UTF-16, from the charset the page is in. Pages of
// the site and pages of net disks find that charset in different orders:
//
//   Site:    the page's own <meta> declaration, else code page 936. The
//            response's header is not asked: the site's pages have always
//            been read this way.
//   Browser: the order browsers use: a byte-order mark, then the response's
//            Content-Type charset, then the <meta> declaration, then a guess:
//            UTF-8 when the bytes are valid UTF-8 with a character beyond
//            ASCII, else code page 936.
//
// A declaration is looked for in the first 1024 bytes, up to the first zero
// byte. Every name of code page 936 (gbk, gb2312, cp936, ... in any letter
// case) means code page 936 itself, and a name iconv does not know falls to
// the next source. Bytes that are no character become U+FFFD; zero bytes and
// what follows them are kept.

#include <string>
#include <string_view>

#include "text/Text.h"

namespace trevolin {

enum class PageOrder { Site, Browser };

// All of `bytes` decoded; `headerCharset` is the response's Content-Type
// charset, empty when it names none.
[[nodiscard]] std::u16string DecodePage(std::string_view bytes, std::string_view headerCharset,
                                        PageOrder order);

// All of `bytes` decoded in the charset the page declares (a byte-order
// mark, the Content-Type charset, the <meta> declaration, in that order),
// else in `fallback`, a charset the site is known to write in.
[[nodiscard]] std::u16string DecodeDeclaredPage(std::string_view bytes,
                                                std::string_view headerCharset,
                                                std::string_view fallback);

// The iconv name of the charset DecodePage reads `bytes` in; empty for code
// page 936.
[[nodiscard]] std::string PageCharset(std::string_view bytes, std::string_view headerCharset,
                                      PageOrder order);

// The charset the first <meta ... charset=NAME> declaration of `head` names,
// searched in any letter case within one line, the name made of letters,
// digits, '_' and '-' and maybe led by one other character (a quote); the
// empty text when there is none. `head` is read as code page 936.
[[nodiscard]] Text MetaCharset(std::string_view head);

// Whether `name` is one of the names of code page 936, in any letter case.
[[nodiscard]] bool NamesCodePage936(std::string_view name);

}  // namespace trevolin
