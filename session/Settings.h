#pragma once

// The user's settings as typed keys. The store keeps every setting as a
// string in its settings table; the conversion to and from the key's type
// lives here alone. Without a store the settings live for this run only.

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "session/ServerList.h"
#include "text/Text.h"
#include <utility>
#include <vector>

namespace trevolin {

class Store;

// What 设置 shows and saves.
struct SettingsValues {
    Text siteRoot;  // ends in "/"; empty for none
    QString proxy;  // "HOST:PORT" as checked; empty for the environment's
    bool autoCheck = true;
    bool hideDead = false;
    std::vector<ServerSetting> servers;
    // The passwords typed in 设置 this time, by their keyring key
    // (ServerPasswordKey): this run uses them even where no keyring kept
    // them. Never kept in the settings.
    std::map<QString, QString> passwords;
    // The described sites turned off, by the file their rules were read from
    // (SiteRules::file); every other described site is on.
    std::vector<QString> sitesOff;
};

// The described sites turned off as the store keeps them (Settings::SitesOff):
// text that is no JSON array turns no site off; so does an entry that is no path.
[[nodiscard]] std::vector<QString> SitesOffFromJson(std::string_view json);
// Whether the described site read from `file` is on, given the ones turned off.
[[nodiscard]] bool SiteIsOn(const std::vector<QString>& sitesOff, const std::string& file);

// How a value of type T is written in the store, and read back: nullopt for
// a string that is no value of T.
template <class T>
struct SettingText;

template <>
struct SettingText<bool> {
    static std::string Write(bool value);
    static std::optional<bool> Read(std::string_view text);
};

template <>
struct SettingText<int> {
    static std::string Write(int value);
    static std::optional<int> Read(std::string_view text);
};

template <>
struct SettingText<std::string> {
    static std::string Write(const std::string& value);
    static std::optional<std::string> Read(std::string_view text);
};

// A setting: its name in the store and its value when none is kept.
template <class T>
struct SettingKey {
    const char* name;
    T byDefault;
};

class Settings final : public QObject {
    Q_OBJECT

  public:
    // Every setting, one line each.
    inline static const SettingKey<bool> AutoCheck{"autoCheck", true};  // 自动检查分享链接
    inline static const SettingKey<bool> HideDead{"hideDead", false};   // 隐藏失效资源
    // 设置's site root and proxy, UTF-8 as checked and saved; empty for none
    // (no site saved; the environment's proxy).
    inline static const SettingKey<std::string> SiteRoot{"siteRoot", {}};
    inline static const SettingKey<std::string> Proxy{"proxy", {}};
    // The search servers, a JSON array (ServerList.h); empty for none.
    inline static const SettingKey<std::string> Servers{"servers", {}};
    // The described sites turned off in 设置, a JSON array of their files'
    // paths; empty for none: every described site is on.
    inline static const SettingKey<std::string> SitesOff{"sitesOff", {}};
    // What the filter bar holds: its words, the net disk's id (empty for
    // 全部网盘), the state choice's id (StateChoiceId) and the source's
    // name ("site", a server's address; empty for 全部来源).
    inline static const SettingKey<std::string> FilterWords{"filterWords", {}};
    inline static const SettingKey<std::string> FilterCloud{"filterCloud", {}};
    inline static const SettingKey<std::string> FilterState{"filterState", "any"};
    inline static const SettingKey<std::string> FilterSource{"filterSource", {}};
    // The result list's sort: the column clicked (-1 for the site's order)
    // and whether it is reversed.
    inline static const SettingKey<int> SortColumn{"sortColumn", -1};
    // How long a search server's answer is waited for, in seconds (1 to 300).
    inline static const SettingKey<int> ServerWaitSeconds{"serverWaitSeconds", 30};
    inline static const SettingKey<bool> SortDescending{"sortDescending", false};
    // The search window's frame, "x,y,width,height"; empty until it was moved
    // or resized.
    inline static const SettingKey<std::string> WindowFrame{"windowFrame", {}};

    // Null `store`: nothing outlives the run.
    explicit Settings(std::shared_ptr<Store> store, QObject* parent = nullptr);

    // What is kept, or the key's default when nothing is or what is kept is
    // no value of the key's type.
    template <class T>
    [[nodiscard]] T Value(const SettingKey<T>& key) const {
        if (std::optional<T> kept = Kept<T>(key.name)) return *std::move(kept);
        if (std::optional<T> given = Given<T>(key.name)) return *std::move(given);
        return key.byDefault;
    }

    // Keeps `value`; changed() follows when the value differs from before.
    template <class T>
    void Set(const SettingKey<T>& key, const T& value) {
        const T before = Value(key);
        Keep(key.name, SettingText<T>::Write(value));
        if (Value(key) != before) emit changed(QString::fromUtf8(key.name));
    }

    // The value of `key` for this run when nothing is kept: a default the
    // program is started with, never written to the store.
    template <class T>
    void SetDefault(const SettingKey<T>& key, const T& value) {
        const T before = Value(key);
        defaults_[key.name] = SettingText<T>::Write(value);
        if (Value(key) != before) emit changed(QString::fromUtf8(key.name));
    }

    // Calls `use(value)` in `context` whenever the value of `key` changes;
    // `key` is one of the keys above.
    template <class T, class Use>
    void Watch(const SettingKey<T>& key, QObject* context, Use use) {
        connect(this, &Settings::changed, context, [this, &key, use](const QString& name) {
            if (name == QLatin1StringView(key.name)) use(Value(key));
        });
    }

    // What 设置 showed when it opened: the site and proxy in use (this
    // run's --site and --proxy among them), the two switches, the servers
    // in use (this run's own among them) and the described sites turned off.
    [[nodiscard]] SettingsValues Shown(const Text& siteRoot, const QString& proxy) const;
    // Keeps what 设置 saved. The site, the proxy and the servers are kept
    // only when the user changed them from what the dialog showed, so that a
    // run's --site, --proxy and servers are not kept for later runs behind
    // the user's back. The passwords are never kept here; the described
    // sites turned off are kept as saved.
    void KeepSaved(const SettingsValues& saved, const SettingsValues& shown);

    // A click on a result list's heading at `column`: sorts by it, then the
    // other way round, then in the site's order again. Keeps the new sort
    // and gives it: the column (-1 for the site's order) and whether it is reversed.
    std::pair<int, bool> CycleSort(int column);

  signals:
    // The value of the setting of this name changed.
    void changed(const QString& name);

  private:
    template <class T>
    [[nodiscard]] std::optional<T> Kept(const std::string& name) const {
        const std::optional<std::string> text = KeptText(name);
        return text ? SettingText<T>::Read(*text) : std::nullopt;
    }
    template <class T>
    [[nodiscard]] std::optional<T> Given(const std::string& name) const {
        const auto given = defaults_.find(name);
        return given != defaults_.end() ? SettingText<T>::Read(given->second) : std::nullopt;
    }
    // The setting's text as kept: set in this run, else read from the store once.
    [[nodiscard]] std::optional<std::string> KeptText(const std::string& name) const;
    void Keep(const std::string& name, std::string text);

    std::shared_ptr<Store> store_;
    mutable std::map<std::string, std::optional<std::string>> kept_;  // nullopt: none kept
    std::map<std::string, std::string> defaults_;
};

}  // namespace trevolin
