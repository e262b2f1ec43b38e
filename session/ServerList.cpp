/*
 * Converts the server list to and from one compact JSON array of {url, on, user} objects and keeps
 * it under the Servers setting. ReadServers goes through Settings::Value, so text kept in the
 * store wins, then a default given for this run, then no servers.
 */
#include "session/ServerList.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "session/Settings.h"

namespace trevolin {
namespace {

const QString kUrl = QStringLiteral("url");
const QString kOn = QStringLiteral("on");
const QString kUser = QStringLiteral("user");

}  // namespace

std::string ServersJson(const std::vector<ServerSetting>& servers) {
    QJsonArray array;
    for (const ServerSetting& server : servers) {
        array.append(QJsonObject{{kUrl, server.url}, {kOn, server.on}, {kUser, server.user}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
}

std::vector<ServerSetting> ServersFromJson(std::string_view json) {
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(json.data(), static_cast<qsizetype>(json.size())));
    std::vector<ServerSetting> servers;
    for (const QJsonValue& entry : document.array()) {
        const QJsonObject object = entry.toObject();
        // A missing "on" reads as true; a missing url or user reads as empty.
        ServerSetting server{object.value(kUrl).toString(), object.value(kOn).toBool(true),
                             object.value(kUser).toString()};
        // An entry that is no object reads as all empty and is dropped here, like one without an
        // address.
        if (!server.url.isEmpty()) servers.push_back(std::move(server));
    }
    return servers;
}

std::vector<ServerSetting> ReadServers(const Settings& settings) {
    return ServersFromJson(settings.Value(Settings::Servers));
}

void KeepServers(Settings& settings, const std::vector<ServerSetting>& servers) {
    settings.Set(Settings::Servers, ServersJson(servers));
}

}  // namespace trevolin
