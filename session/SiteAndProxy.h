#pragma once

// The site and the proxy a run loads through: the checks every source of
// them passes (the command line, the 设置 dialog, what the store kept) and
// which source wins.

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "text/Text.h"
#include "web/ProxyChoice.h"

namespace trevolin {

// The longest site or proxy setting taken, in UTF-16 units: far beyond any
// real address, short enough that no field or check stalls on it.
inline constexpr int kMostSettingLength = 2048;

// Why a setting cannot even be read as an address; None when it can.
enum class HostFault { None, TooLong, NoAsciiForm };

struct AsciiHostSetting {
    QString text;  // as given, an internationalised host in its ASCII form
    HostFault fault = HostFault::None;
};

// A site or proxy setting ("[scheme://][user@]host[:port][/...]") with its
// host as it goes on the wire: a name with characters beyond ASCII becomes
// its "xn--" form, which every load and the store then keep, since libcurl
// takes only that. Refused when longer than kMostSettingLength or when the
// host has no such form (a label too long, a character no name may hold).
[[nodiscard]] AsciiHostSetting WithAsciiHost(const QString& given);
// Why, in the dialog's and the start-up message box's words.
[[nodiscard]] QString HostFaultChinese(HostFault fault);

// Why an address cannot be the site (or a page of it); None when it can.
enum class AddressFault {
    None,
    TooLong,
    HostWithoutAsciiForm,
    Malformed,
    NotWeb,
    NoHost,
    NotRoot,
    OutsideCodePage936
};

struct CheckedAddress {
    Text address;  // code page 936; a root ends in "/"
    AddressFault fault = AddressFault::None;
};

// An absolute http or https address with a host; `isRoot`: the site's root,
// without query or fragment, given its closing "/" when it has none.
[[nodiscard]] CheckedAddress CheckWebAddress(const QString& given, bool isRoot);
// Why, in the dialog's words.
[[nodiscard]] QString AddressFaultChinese(AddressFault fault);

struct CheckedProxySetting {
    QString proxy;  // as given, its host in ASCII form; empty when refused
    HostFault hostFault = HostFault::None;
    ProxyFault fault = ProxyFault::None;  // when the host fault is None

    [[nodiscard]] bool ok() const {
        return hostFault == HostFault::None && fault == ProxyFault::None;
    }
};

// A proxy as the user gives it, "HOST:PORT" (see CheckProxyAddress): an
// empty text or one code page 936 cannot hold has no valid host.
[[nodiscard]] CheckedProxySetting CheckProxySetting(const QString& given);
// Why, in the dialog's and the start-up message box's words.
[[nodiscard]] QString ProxyFaultChinese(ProxyFault fault);
[[nodiscard]] QString ProxySettingFaultChinese(const CheckedProxySetting& checked);

// The first proxy variable that is set to something the client cannot use.
struct EnvironmentProxyFault {
    const char* name;
    Text value;
    ProxyFault fault;
};
[[nodiscard]] std::optional<EnvironmentProxyFault> CheckEnvironmentProxies(
    const ProxyEnvironment& environment);

// The proxy choice of a checked proxy setting: that proxy for every load, or,
// for an empty one, the environment's variables.
[[nodiscard]] ProxyChoice ProxyChoiceOf(const QString& checkedProxy,
                                        const ProxyEnvironment& environment);

// What 设置 kept in the store, as it was saved (UTF-8); empty for nothing.
struct SavedConnection {
    std::string site;
    std::string proxy;
    std::string servers;  // the search servers as 设置 keeps them (ServerList)
    std::string sitesOff;  // the described sites turned off (SitesOffFromJson)
};

class Settings;
[[nodiscard]] SavedConnection SavedConnectionOf(const Settings& settings);
// The same, read from the store file at `storePath` without opening it as
// the store: nothing is made, upgraded or set aside, so a run without a
// window leaves the user's store as it found it.
[[nodiscard]] SavedConnection SavedConnectionIn(const std::string& storePath);

}  // namespace trevolin
