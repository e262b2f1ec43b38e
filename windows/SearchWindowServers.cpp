// The search window's search servers: which ones the session asks, with
// their passwords, and how 设置 tests one.

#include "session/QtText.h"
#include "sources/DescribedSite.h"
#include "windows/SearchWindow.h"
#include "web/CurlExchange.h"

namespace trevolin {

// Builds the tester 设置 runs for one search server. The proxy is captured by copy, so the returned
// function can run later on a worker. An address that does not parse is reported as a failed
// health carrying the parser's reason, and no request is made. The user comes from the setting and
// the password from the argument; anything the address itself carries for them is overwritten.
// Each call makes its own CurlExchange, so two tests share no connection state.
ServerTester ServerHealthTester(const ProxyChoice& proxy) {
    return [proxy](const ServerSetting& server, const QString& password) {
        std::string why;
        std::optional<ServerAddress> address = ParseServerAddress(server.url.toStdString(), &why);
        if (!address) return SourceHealth{SourceHealth::State::Failed, why};
        address->user = server.user.toStdString();
        address->password = password.toStdString();
        SearchServer searched(*std::move(address));
        CurlExchange exchange;
        return searched.Health(proxy, exchange, nullptr);
    };
}

// Works like ServerHealthTester, but for a described site. Each call builds a fresh DescribedSite
// from a copy of the rules it is given, with its own CurlExchange.
SiteTester DescribedSiteTester(const ProxyChoice& proxy) {
    return [proxy](const SiteRules& rules) {
        DescribedSite site(rules);
        CurlExchange exchange;
        return site.Health(proxy, exchange, nullptr);
    };
}

// The turned-off list is read before either branch, so it applies to command-line sites as well as
// to folder sites. Only the folder branch hands its unreadable-file problems to the session.
void SearchWindow::StartDescribedSites() {
    sitesOff_ = settings_->Shown({}, {}).sitesOff;
    if (setup_.siteRules) {
        describedSites_ = *setup_.siteRules;
        return;
    }
    SiteRulesDir found = ReadSiteRulesDir(UserSiteRulesDir());
    describedSites_ = std::move(found.sites);
    QStringList problems;
    for (const std::string& problem : found.problems) problems << QString::fromStdString(problem);
    session_.SetSourceProblems(std::move(problems));
}

// servers_ keeps only the servers. The session gets those servers followed by every described site
// that is not turned off, in describedSites_ order, each built anew on every call.
void SearchWindow::SetServers(std::vector<std::shared_ptr<Source>> servers) {
    servers_ = std::move(servers);
    std::vector<std::shared_ptr<Source>> sources = servers_;
    for (const SiteRules& rules : describedSites_) {
        if (!SiteIsOn(sitesOff_, rules.file)) continue;
        sources.push_back(std::make_shared<DescribedSite>(rules));
    }
    session_.SetServers(std::move(sources));
    ShowSources();
}

// Described sites must be loaded first, because UseServers ends in SetServers, which reads
// describedSites_ and sitesOff_. The keyring default must be set before UseServers may call Read
// on it.
void SearchWindow::StartServers() {
    StartDescribedSites();
    if (!setup_.secrets) setup_.secrets = std::make_shared<DesktopKeyring>();
    if (!setup_.servers) {
        UseServers(ReadServers(*settings_), {});
        return;
    }
    // 设置 shows the servers of this run; they are kept only when the user
    // changes them there.
    std::vector<ServerSetting> named;
    // A password in a command-line address is kept under its ServerPasswordKey. A server named
    // with a user but no password therefore falls through to the keyring in UseServers.
    for (const ServerAddress& address : *setup_.servers) {
        ServerSetting& server = named.emplace_back();
        server.url = QString::fromStdString(address.base);
        server.user = QString::fromStdString(address.user);
        if (!address.password.empty()) {
            namedPasswords_[ServerPasswordKey(server)] = QString::fromStdString(address.password);
        }
    }
    settings_->SetDefault(Settings::Servers, ServersJson(named));
    UseServers(named, namedPasswords_);
}

// Each call takes a new number from serversAsked_. A handOver from an older call, whose keyring
// answers come late, sees a different number and does nothing, so only the latest list reaches
// SetServers. Servers that are off or whose address does not parse are skipped silently. A server
// with no user gets no password. A password given in `passwords` wins over the keyring.
void SearchWindow::UseServers(const std::vector<ServerSetting>& servers,
                              const std::map<QString, QString>& passwords) {
    const unsigned long long asked = ++serversAsked_;
    // Filled in as the keyring answers; handed over once it has answered for all.
    struct Gathering {
        std::vector<ServerAddress> addresses;
        int waiting = 0;
    };
    auto gathering = std::make_shared<Gathering>();
    const auto handOver = [this, gathering, asked] {
        if (gathering->waiting > 0 || asked != serversAsked_) return;
        std::vector<std::shared_ptr<Source>> sources;
        for (ServerAddress& address : gathering->addresses) {
            sources.push_back(std::make_shared<SearchServer>(std::move(address)));
        }
        SetServers(std::move(sources));
    };
    for (const ServerSetting& server : servers) {
        if (!server.on) continue;
        std::optional<ServerAddress> address = ParseServerAddress(server.url.toStdString(), nullptr);
        if (!address) continue;
        address->user = server.user.toStdString();
        // The server's index is kept rather than a pointer, because later push_backs may
        // reallocate addresses. The index stays valid for the keyring callback.
        const std::size_t index = gathering->addresses.size();
        gathering->addresses.push_back(*std::move(address));
        if (server.user.isEmpty()) continue;
        const QString key = ServerPasswordKey(server);
        if (const auto given = passwords.find(key); given != passwords.end()) {
            gathering->addresses[index].password = given->second.toStdString();
            continue;
        }
        // Without an answer the server is asked without a password, and says so.
        ++gathering->waiting;
        setup_.secrets->Read(key, this,
                             [gathering, index, handOver](std::optional<QString> password,
                                                          const SecretFault&) {
                                 if (password) {
                                     gathering->addresses[index].password = password->toStdString();
                                 }
                                 --gathering->waiting;
                                 handOver();
                             });
    }
    // Hands over at once when no keyring read is pending. Example: one server with no user and one
    // with a given password give waiting 0, so SetServers runs here.
    handOver();
}

}  // namespace trevolin
