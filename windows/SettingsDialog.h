#pragma once

// 设置: the site, the proxy and the two switches of the row menu. Only
// values that pass the command line's own checks leave it; a refused field
// says why beside it and the dialog stays open. 测试连接 loads one result
// page of the site typed, through the proxy typed, off the window thread,
// and counts it a success only when the page has the site's result count.
// Below them, the search servers: their addresses, switches and logins, the
// passwords going to the desktop's keyring when saved. Last, the described
// sites, each switched on or off and tested by its probe keyword.

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "session/LoadScheduler.h"
#include "session/SecretStore.h"
#include "session/ServerList.h"
#include "session/Settings.h"
#include "sources/SiteRules.h"
#include "sources/Source.h"
#include "text/Text.h"
#include "web/ProxyChoice.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace trevolin {

// Asks a search server whether it answers, with this password; runs on a
// worker thread.
using ServerTester = std::function<SourceHealth(const ServerSetting&, const QString& password)>;

// What 设置 needs for the search servers.
struct ServerTools {
    ServerTester tester;                    // none: the servers' 测试连接 is off
    std::shared_ptr<SecretKeeper> secrets;  // none: the desktop's keyring
};

// Asks a described site whether its rules still read its pages; runs on a
// worker thread.
using SiteTester = std::function<SourceHealth(const SiteRules&)>;

// What 设置 needs for the described sites.
struct SiteTools {
    std::vector<SiteRules> sites;  // listed in this order
    SiteTester tester;             // none: the sites' 测试连接 is off
};

// The line a server's or a described site's 测试连接 shows for its answer.
[[nodiscard]] QString HealthLine(const SourceHealth& health);

class SettingsDialog final : public QDialog {
    Q_OBJECT

  public:
    // The keyword 测试连接 searches for.
    static constexpr char16_t kTestKeyword[] = u"C语言";

    // `environment`: the proxy variables, for an empty proxy field.
    SettingsDialog(const SettingsValues& shown, ProxyEnvironment environment, QWidget* parent,
                   ServerTools servers = {}, SiteTools sites = {});

    // Saves when every field passes its checks and the passwords typed went
    // to the keyring. Where no keyring answers it says so and stays open;
    // saving again then keeps the passwords for this run only.
    void accept() override;
    // Closing, by whatever way, drops a 测试连接 still running.
    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  signals:
    // The checked values, as saved, with the passwords typed; the dialog
    // closes after this.
    void saved(const SettingsValues& values);

  private:
    // A server as the dialog edits it.
    struct ServerRow {
        ServerSetting server;
        // The keyring key of its password as the dialog opened; empty for a
        // server added here.
        QString keptKey;
        bool passwordKept = false;     // the keyring holds a password under keptKey
        std::optional<QString> typed;  // typed here; empty to remove the kept one
        bool typedSaved = false;       // the keyring took `typed`
    };

    void BuildServerSection(const std::vector<ServerSetting>& servers);
    void ReadKeptPasswords();
    [[nodiscard]] ServerRow* CurrentServer();
    void ShowServer(int row);
    void ServerEdited();
    void RefreshServerItem(int row);
    void AddServer();
    void RemoveServer();
    void TestServer();
    void StartServerTest(const ServerSetting& server, const QString& password);
    void DropServerTest();
    // The servers as they are saved, or nothing after saying why beside the
    // first refused one.
    [[nodiscard]] std::optional<std::vector<ServerSetting>> CheckedServers();
    [[nodiscard]] std::optional<ServerSetting> CheckedServer(int row);
    // Writes the passwords typed and not yet kept; `then` runs when every
    // write has answered.
    void WritePasswords(std::function<void()> then);
    void RemoveDroppedPasswords(const std::vector<ServerSetting>& saved);
    void Save(const Text& site, const QString& proxy, std::vector<ServerSetting> servers);

    // The described sites' list, its 测试连接 and its answer, in a box of its own.
    QWidget* BuildSiteSection(const std::vector<QString>& sitesOff);
    void TestDescribedSite();
    void DropSiteTest();
    // The sites turned off as saved: those listed and unchecked, and those
    // turned off before that this run does not list, so that a file missing
    // for a while comes back as it was.
    [[nodiscard]] std::vector<QString> SitesOff() const;

    void TestConnection();
    // The site field's root, or nothing after saying why beside the field.
    [[nodiscard]] std::optional<Text> CheckedSite();
    // The proxy field as checked, "host:port" (empty for the environment's,
    // whose variables must then pass), or nothing after saying why.
    [[nodiscard]] std::optional<QString> CheckedProxy();
    // Focuses the first refused field, its text selected to be typed over.
    void FocusRefused(bool siteAccepted);
    static void Say(QLabel* label, const QString& text);

    ProxyEnvironment environment_;
    LoadScheduler loads_;
    QLineEdit* siteField_ = nullptr;
    QLabel* siteHint_ = nullptr;
    QLabel* siteProblem_ = nullptr;
    QPushButton* testButton_ = nullptr;
    QLabel* testResult_ = nullptr;
    QLineEdit* proxyField_ = nullptr;
    QLabel* proxyProblem_ = nullptr;
    QCheckBox* autoCheck_ = nullptr;
    QCheckBox* hideDead_ = nullptr;

    ServerTools tools_;
    std::vector<ServerRow> servers_;
    std::vector<QString> droppedKeys_;  // kept passwords of servers removed here
    // Bumped by every edit, so that a password read for a test that was
    // dropped meanwhile starts nothing.
    unsigned serverEdits_ = 0;
    bool keyringRefused_ = false;  // said so; the next save keeps them for this run
    bool writing_ = false;
    QListWidget* serverList_ = nullptr;
    QPushButton* addServer_ = nullptr;
    QPushButton* removeServer_ = nullptr;
    QLineEdit* serverUrl_ = nullptr;
    QCheckBox* serverOn_ = nullptr;
    QLineEdit* serverUser_ = nullptr;
    QLineEdit* serverPassword_ = nullptr;
    QPushButton* serverTest_ = nullptr;
    QLabel* serverProblem_ = nullptr;
    QLabel* serverResult_ = nullptr;
    QLabel* keyringNote_ = nullptr;

    SiteTools siteTools_;
    std::vector<QString> sitesOffShown_;
    QListWidget* siteList_ = nullptr;
    QPushButton* siteTest_ = nullptr;
    QLabel* siteResult_ = nullptr;

    QPushButton* saveButton_ = nullptr;
};

}  // namespace trevolin
