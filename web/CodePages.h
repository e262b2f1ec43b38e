#pragma once

// The client's texts are code page 936; these convert them to and from
// UTF-16LE byte buffers, re-decode a page that declares another charset, and
// decode a page straight to UTF-16 for its titles and names. The pages are
// read in the site's order of text/PageDecoder.h.

#include <string>

#include "text/Text.h"

namespace trevolin {

// UTF-16LE units of `source`, with a zero unit at the end unless dropped.
// The empty text gives the empty buffer either way.
[[nodiscard]] Bytes AnsiToWide(const Text& source, bool dropTerminator = false);
// The code page 936 form of the units in `buffer`, up to the first zero unit.
[[nodiscard]] Text WideToAnsi(const Bytes& buffer);

// The charset a page declares in a <meta> tag within its first 1024 bytes,
// or the empty text.
[[nodiscard]] Text DeclaredCharset(const Text& page);

// When the page in `result` declares a charset that is not a name of code
// page 936 (gbk, gb2312, cp936, ... in any letter case) and iconv knows it,
// `result` becomes all of `body` decoded in that charset. Otherwise `result`
// stays as it is.
void RedecodeDeclaredCharset(Text& result, const Bytes& body);

// A page's text as it is matched and shown: all of `body`, zero bytes and
// what follows them included, in UTF-16, so no character of the page is lost
// on the way through code page 936. It is decoded from the charset the page
// declares (found as for RedecodeDeclaredCharset), or from code page 936 when
// it declares none, a name of code page 936, or a name iconv does not know.
// Bytes that are no character become U+FFFD.
[[nodiscard]] std::u16string PageTextUtf16(const Bytes& body);

}  // namespace trevolin
