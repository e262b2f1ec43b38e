/*
 * Checks and normalises the site address and the proxy setting, then says why one is refused and
 * reads back what 设置 kept. Every text first passes WithAsciiHost, which finds the host with
 * HostSpan and swaps a non-ASCII host for the form QUrl::toAce gives. CheckWebAddress and
 * CheckProxySetting then add their own rules and a round trip through code page 936 text. Each
 * fault enum has a function giving the dialog's Chinese words, and address and proxy host faults
 * reuse HostFaultChinese's words.
 */
#include "session/SiteAndProxy.h"

#include <QUrl>
#include <algorithm>
#include <utility>

#include "session/QtText.h"
#include "session/Settings.h"
#include "store/Store.h"

namespace trevolin {
namespace {

bool IsAscii(QStringView text) {
    // Works on UTF-16 units: a character outside the BMP has surrogate units at or above 0xD800,
    // so it counts as non-ASCII too.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// "scheme://" at the start, as RFC 3986 spells a scheme.
qsizetype SchemeLength(const QString& given) {
    const qsizetype end = given.indexOf(QLatin1String("://"));
    if (end < 1 || !given.front().isLetter() || !IsAscii(QStringView(given).first(end))) return 0;
    for (const QChar c : QStringView(given).first(end)) {
        // isLetterOrNumber alone would let non-ASCII letters through, which the IsAscii test above
        // has already ruled out.
        if (!c.isLetterOrNumber() && c != u'+' && c != u'-' && c != u'.') return 0;
    }
    return end + 3;
}

// Where the host lies in a setting: after the scheme and the user's part, up
// to the port, the path, a query or a fragment. Empty for an IPv6 address in
// brackets, which has nothing to convert.
std::pair<qsizetype, qsizetype> HostSpan(const QString& given) {
    qsizetype start = SchemeLength(given);
    qsizetype end = start;
    while (end < given.size() && given[end] != u'/' && given[end] != u'?' && given[end] != u'#') {
        ++end;
    }
    if (end > start) {
        // The search runs backwards from just before the path, so the last '@' in the authority
        // wins and the user part, with any colon in it, is skipped.
        const qsizetype at = given.lastIndexOf(u'@', end - 1);
        if (at >= start) start = at + 1;
    }
    if (start < end && given[start] == u'[') return {start, start};
    // Searching from the moved start means only a colon after the user part, and before the path,
    // marks the port.
    const qsizetype colon = given.indexOf(u':', start);
    if (colon >= 0 && colon < end) end = colon;
    return {start, end};
}

}  // namespace

AsciiHostSetting WithAsciiHost(const QString& given) {
    // Refused before any scan, so a huge paste costs nothing further.
    if (given.size() > kMostSettingLength) return {{}, HostFault::TooLong};
    const auto [start, end] = HostSpan(given);
    const QString host = given.mid(start, end - start);
    // An all-ASCII host, an empty one or a bracketed IPv6 address leaves the setting exactly as
    // typed.
    if (IsAscii(host)) return {given, HostFault::None};
    // UTS #46 as Qt applies it: full-width dots and letters mapped, each
    // label checked and encoded; nothing comes back for a name it refuses.
    const QByteArray ascii = QUrl::toAce(host);
    if (ascii.isEmpty()) return {{}, HostFault::NoAsciiForm};
    QString text = given;
    // Only the host span is rewritten: the scheme, the user part, the port and the path keep the
    // characters they were given.
    text.replace(start, end - start, QString::fromLatin1(ascii));
    return {text, HostFault::None};
}

QString HostFaultChinese(HostFault fault) {
    switch (fault) {
        case HostFault::TooLong:
            return QStringLiteral("地址过长，最多 %1 个字符").arg(kMostSettingLength);
        case HostFault::NoAsciiForm:
            return QStringLiteral("主机名不是有效的域名，无法转换为 xn-- 形式");
        case HostFault::None:
            break;
    }
    return {};
}

CheckedAddress CheckWebAddress(const QString& typed, bool isRoot) {
    const AsciiHostSetting ascii = WithAsciiHost(typed);
    switch (ascii.fault) {
        case HostFault::TooLong:
            return {{}, AddressFault::TooLong};
        case HostFault::NoAsciiForm:
            return {{}, AddressFault::HostWithoutAsciiForm};
        case HostFault::None:
            break;
    }
    const QString& given = ascii.text;
    const QUrl url(given, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A space anywhere is refused, whatever QUrl made of the text.
    if (!url.isValid() || given.contains(QLatin1Char(' '))) return {{}, AddressFault::Malformed};
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        return {{}, AddressFault::NotWeb};
    }
    if (url.host().isEmpty()) return {{}, AddressFault::NoHost};
    // A query or fragment is refused only for the root; a page address may carry them.
    if (isRoot && (url.hasQuery() || url.hasFragment())) return {{}, AddressFault::NotRoot};
    const Text text = ToText(given);
    // A text that does not come back unchanged from code page 936 held characters it cannot
    // represent.
    if (ToQString(text) != given) return {{}, AddressFault::OutsideCodePage936};
    // Every page's address is the root followed by a relative link.
    return {isRoot && !text.ends_with('/') ? text + "/" : text, AddressFault::None};
}

QString AddressFaultChinese(AddressFault fault) {
    switch (fault) {
        case AddressFault::TooLong:
            // Both host faults reuse HostFaultChinese's wording, so the dialog and the start-up
            // box say them alike.
            return HostFaultChinese(HostFault::TooLong);
        case AddressFault::HostWithoutAsciiForm:
            return HostFaultChinese(HostFault::NoAsciiForm);
        case AddressFault::Malformed:
            return QStringLiteral("不是有效的网址，例如 http://example.com/");
        case AddressFault::NotWeb:
            return QStringLiteral("须以 http:// 或 https:// 开头");
        case AddressFault::NoHost:
            return QStringLiteral("网址中缺少主机名");
        case AddressFault::NotRoot:
            return QStringLiteral("须是站点的根地址，不能带 ? 或 #");
        case AddressFault::OutsideCodePage936:
            return QStringLiteral("含有 GBK 无法表示的字符");
        case AddressFault::None:
            break;
    }
    return {};
}

CheckedProxySetting CheckProxySetting(const QString& typed) {
    const AsciiHostSetting ascii = WithAsciiHost(typed);
    if (ascii.fault != HostFault::None) return {{}, ascii.fault};
    const QString& given = ascii.text;
    // Empty or code-page-936-lossy text is BadHost before CheckProxyAddress sees it; a host fault
    // returned above leaves this fault None.
    const ProxyFault fault = given.isEmpty() || ToQString(ToText(given)) != given
                                 ? ProxyFault::BadHost
                                 : CheckProxyAddress(ToText(given));
    if (fault != ProxyFault::None) return {{}, HostFault::None, fault};
    // Success returns the ASCII-host form of the text with both faults None, which is what the
    // store keeps.
    return {given};
}

QString ProxyFaultChinese(ProxyFault fault) {
    switch (fault) {
        case ProxyFault::NotHttp:
            return QStringLiteral("只能使用 http:// 代理");
        case ProxyFault::BadHost:
            return QStringLiteral("主机名或地址无效");
        case ProxyFault::NoPort:
            return QStringLiteral("缺少端口号");
        case ProxyFault::BadPort:
            return QStringLiteral("端口号须为 1 到 65535 之间的数字");
        case ProxyFault::HasPath:
            return QStringLiteral("代理地址不能带路径");
        case ProxyFault::BadCredentials:
            return QStringLiteral("用户名或密码含有空格或控制字符（空格请写作 %20）");
        case ProxyFault::None:
            break;
    }
    return {};
}

QString ProxySettingFaultChinese(const CheckedProxySetting& checked) {
    // The host fault is checked first, since a proxy fault is only set once the host fault is
    // None.
    return checked.hostFault != HostFault::None ? HostFaultChinese(checked.hostFault)
                                                : ProxyFaultChinese(checked.fault);
}

std::optional<EnvironmentProxyFault> CheckEnvironmentProxies(const ProxyEnvironment& environment) {
    // A variable that is set but empty names no proxy, as for curl.
    const std::pair<const char*, const std::optional<Text>*> variables[] = {
        {"http_proxy", &environment.httpProxy},
        {environment.httpsProxyName, &environment.httpsProxy},
        {environment.allProxyName, &environment.allProxy}};
    // Checked in the order http, https, all: the first unusable one is returned and later ones are
    // not examined.
    for (const auto& [name, value] : variables) {
        if (!*value || (*value)->empty()) continue;
        if (const ProxyFault fault = CheckProxyAddress(**value); fault != ProxyFault::None) {
            return EnvironmentProxyFault{name, **value, fault};
        }
    }
    return std::nullopt;
}

ProxyChoice ProxyChoiceOf(const QString& checkedProxy, const ProxyEnvironment& environment) {
    ProxyChoice choice;
    if (checkedProxy.isEmpty()) {
        choice.fromEnvironment = true;
        choice.environment = environment;
    } else {
        // A text ProxyAddressOf yields nothing for leaves the fixed proxy as an empty Text.
        choice.fixed = ProxyAddressOf(ToText(checkedProxy)).value_or(Text());
    }
    return choice;
}

SavedConnection SavedConnectionOf(const Settings& settings) {
    // Reads the four values from the open settings, in the field order site, proxy, servers,
    // sitesOff.
    return {settings.Value(Settings::SiteRoot), settings.Value(Settings::Proxy),
            settings.Value(Settings::Servers), settings.Value(Settings::SitesOff)};
}

SavedConnection SavedConnectionIn(const std::string& storePath) {
    const std::map<std::string, std::string> kept = ReadSettingsOnly(storePath);
    const auto valueOf = [&kept](const SettingKey<std::string>& key) {
        const auto found = kept.find(key.name);
        // A key the file lacks takes the key's own default, as the open settings would give.
        return found == kept.end() ? key.byDefault : found->second;
    };
    return {valueOf(Settings::SiteRoot), valueOf(Settings::Proxy), valueOf(Settings::Servers),
            valueOf(Settings::SitesOff)};
}

}  // namespace trevolin
