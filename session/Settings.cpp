/*
 * Keeps every setting as text and converts it with SettingText. Value looks first at the kept
 * text: this run's, else the store's, read once and cached in kept_. It then falls back to a
 * default given for the run, then to the key's own default. Set writes through Keep, which skips
 * text equal to what is kept. Shown and KeepSaved fill and save the settings dialog's values, and
 * CycleSort steps a heading's sort.
 */
#include "session/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <charconv>

#include "session/QtText.h"
#include "store/Store.h"

namespace trevolin {

namespace {

std::string SitesOffJson(const std::vector<QString>& files) {
    QJsonArray array;
    for (const QString& file : files) array.append(file);
    return QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace

std::vector<QString> SitesOffFromJson(std::string_view json) {
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())));
    std::vector<QString> files;
    // A non-array document gives no entries; an entry that is no string reads as empty and is
    // dropped.
    for (const QJsonValue& entry : document.array()) {
        if (const QString file = entry.toString(); !file.isEmpty()) files.push_back(file);
    }
    return files;
}

bool SiteIsOn(const std::vector<QString>& sitesOff, const std::string& file) {
    // The path must match exactly as kept.
    return std::ranges::find(sitesOff, QString::fromStdString(file)) == sitesOff.end();
}

std::string SettingText<bool>::Write(bool value) { return value ? "1" : "0"; }

// Only "1" and "0" are values; "true" or "" read as none, so Value falls back to the default.
std::optional<bool> SettingText<bool>::Read(std::string_view text) {
    if (text == "1") return true;
    if (text == "0") return false;
    return std::nullopt;
}

std::string SettingText<int>::Write(int value) { return std::to_string(value); }

std::optional<int> SettingText<int>::Read(std::string_view text) {
    int value = 0;
    // The whole text must be a number: "12x", "", " 12", "+12" and values beyond int all read as
    // none.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string SettingText<std::string>::Write(const std::string& value) { return value; }

// Any text is a valid string, so a kept string always wins over a default, even when empty.
std::optional<std::string> SettingText<std::string>::Read(std::string_view text) {
    return std::string(text);
}

Settings::Settings(std::shared_ptr<Store> store, QObject* parent)
    : QObject(parent), store_(std::move(store)) {}

// A missing setting is cached as nullopt too, so the store is asked at most once per name; without
// a store every name reads as none kept.
std::optional<std::string> Settings::KeptText(const std::string& name) const {
    auto kept = kept_.find(name);
    if (kept == kept_.end()) {
        // The store queues its writes, so what this run set is answered from here.
        kept = kept_.emplace(name, store_ ? store_->Setting(name) : std::nullopt).first;
    }
    return kept->second;
}

void Settings::Keep(const std::string& name, std::string text) {
    // Unchanged text writes nothing; the store is written before the cache.
    if (KeptText(name) == text) return;
    if (store_) store_->SetSetting(name, text);
    kept_[name] = std::move(text);
}

SettingsValues Settings::Shown(const Text& siteRoot, const QString& proxy) const {
    SettingsValues shown;
    shown.siteRoot = siteRoot;
    shown.proxy = proxy;
    shown.autoCheck = Value(AutoCheck);
    shown.hideDead = Value(HideDead);
    shown.servers = ReadServers(*this);
    shown.sitesOff = SitesOffFromJson(Value(SitesOff));
    return shown;
}

void Settings::KeepSaved(const SettingsValues& saved, const SettingsValues& shown) {
    // UTF-8 in the store, as every text setting.
    if (saved.siteRoot != shown.siteRoot) Set(SiteRoot, ToQString(saved.siteRoot).toStdString());
    if (saved.proxy != shown.proxy) Set(Proxy, saved.proxy.toStdString());
    // The switches are always set; Set emits changed only when the value really differs.
    Set(AutoCheck, saved.autoCheck);
    Set(HideDead, saved.hideDead);
    if (saved.servers != shown.servers) KeepServers(*this, saved.servers);
    if (saved.sitesOff != shown.sitesOff) Set(SitesOff, SitesOffJson(saved.sitesOff));
}

// With sort column 2 ascending, a click on 2 gives (2, true), another click on 2 gives (-1,
// false), and a click on 5 gives (5, false).
std::pair<int, bool> Settings::CycleSort(int column) {
    const int current = Value(SortColumn);
    const bool descending = Value(SortDescending);
    const std::pair<int, bool> next = column != current ? std::pair{column, false}
                                      : !descending     ? std::pair{column, true}
                                                        : std::pair{-1, false};
    Set(SortColumn, next.first);
    Set(SortDescending, next.second);
    return next;
}

}  // namespace trevolin
