#pragma once

// The user's search servers as 设置 keeps them: one JSON array in the
// settings key `servers`. A server's password is never part of it; it lives
// in the desktop's keyring (SecretStore.h).

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace trevolin {

class Settings;

struct ServerSetting {
    QString url;  // "http://host:port/", never with a user name or password in it
    bool on = true;
    QString user;  // empty for a server without login

    friend bool operator==(const ServerSetting&, const ServerSetting&) = default;
};

// The servers as the key `servers` holds them, and back. Text that is no
// JSON array reads as no servers; an entry without an address is left out.
[[nodiscard]] std::string ServersJson(const std::vector<ServerSetting>& servers);
[[nodiscard]] std::vector<ServerSetting> ServersFromJson(std::string_view json);

// The servers in use: kept by 设置, else this run's from the command line.
[[nodiscard]] std::vector<ServerSetting> ReadServers(const Settings& settings);
void KeepServers(Settings& settings, const std::vector<ServerSetting>& servers);

}  // namespace trevolin
