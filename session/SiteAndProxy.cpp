#include "session/SiteAndProxy.h"

#include <QUrl>
#include <utility>

#include "session/QtText.h"
#include "session/Settings.h"
#include "store/Store.h"

namespace trevolin {

CheckedAddress CheckWebAddress(const QString& given, bool isRoot) {
    const QUrl url(given, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || given.contains(QLatin1Char(' '))) return {{}, AddressFault::Malformed};
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        return {{}, AddressFault::NotWeb};
    }
    if (url.host().isEmpty()) return {{}, AddressFault::NoHost};
    if (isRoot && (url.hasQuery() || url.hasFragment())) return {{}, AddressFault::NotRoot};
    const Text text = ToText(given);
    if (ToQString(text) != given) return {{}, AddressFault::OutsideCodePage936};
    // Every page's address is the root followed by a relative link.
    return {isRoot && !text.ends_with('/') ? text + "/" : text, AddressFault::None};
}

QString AddressFaultChinese(AddressFault fault) {
    switch (fault) {
        case AddressFault::Malformed:
            return QStringLiteral("不是有效的网址，例如 http://example.com/");
        case AddressFault::NotWeb: return QStringLiteral("须以 http:// 或 https:// 开头");
        case AddressFault::NoHost: return QStringLiteral("网址中缺少主机名");
        case AddressFault::NotRoot: return QStringLiteral("须是站点的根地址，不能带 ? 或 #");
        case AddressFault::OutsideCodePage936: return QStringLiteral("含有 GBK 无法表示的字符");
        case AddressFault::None: break;
    }
    return {};
}

ProxyFault CheckProxySetting(const QString& given) {
    if (given.isEmpty() || ToQString(ToText(given)) != given) return ProxyFault::BadHost;
    return CheckProxyAddress(ToText(given));
}

QString ProxyFaultChinese(ProxyFault fault) {
    switch (fault) {
        case ProxyFault::NotHttp: return QStringLiteral("只能使用 http:// 代理");
        case ProxyFault::BadHost: return QStringLiteral("主机名或地址无效");
        case ProxyFault::NoPort: return QStringLiteral("缺少端口号");
        case ProxyFault::BadPort: return QStringLiteral("端口号须为 1 到 65535 之间的数字");
        case ProxyFault::HasPath: return QStringLiteral("代理地址不能带路径");
        case ProxyFault::BadCredentials:
            return QStringLiteral("用户名或密码含有空格或控制字符（空格请写作 %20）");
        case ProxyFault::None: break;
    }
    return {};
}

std::optional<EnvironmentProxyFault> CheckEnvironmentProxies(const ProxyEnvironment& environment) {
    // A variable that is set but empty names no proxy, as for curl.
    const std::pair<const char*, const std::optional<Text>*> variables[] = {
        {"http_proxy", &environment.httpProxy},
        {environment.httpsProxyName, &environment.httpsProxy},
        {environment.allProxyName, &environment.allProxy}};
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
        choice.fixed = ProxyAddressOf(ToText(checkedProxy)).value_or(Text());
    }
    return choice;
}

SavedConnection SavedConnectionOf(const Settings& settings) {
    return {settings.Value(Settings::SiteRoot), settings.Value(Settings::Proxy)};
}

SavedConnection SavedConnectionIn(const std::string& storePath) {
    const std::map<std::string, std::string> kept = ReadSettingsOnly(storePath);
    const auto valueOf = [&kept](const SettingKey<std::string>& key) {
        const auto found = kept.find(key.name);
        return found == kept.end() ? key.byDefault : found->second;
    };
    return {valueOf(Settings::SiteRoot), valueOf(Settings::Proxy)};
}

}  // namespace trevolin
