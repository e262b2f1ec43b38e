/*
 * Edits the program's settings: the site root, the proxy, two switches, the search servers with
 * their passwords, and which described sites are on. It can test the site, one server or one
 * described site on a worker through loads_; each test has its own load key and is cancelled once
 * the fields it used change. servers_ mirrors serverList_ row by row. serverEdits_ lets a late
 * keyring answer for a stale server test be ignored. keyringRefused_ lets a second 保存 go ahead
 * without the keyring. On 保存 the order is: check site and proxy, check every server, write the
 * typed passwords, remove passwords no longer used, emit saved, close.
 */
#include "windows/SettingsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "search/Paging.h"
#include "search/ResultPage.h"
#include "session/QtText.h"
#include "session/SharePipeline.h"
#include "session/SiteAndProxy.h"
#include "web/PageFetch.h"
#include "web/WebAccess.h"
#include "windows/LayoutFont.h"

namespace trevolin {
namespace {

// Separate keys let an edit cancel only the test it makes stale, and leave the other two tests
// running.
const LoadKey kTestLoad{"settings-test"};
const LoadKey kServerTestLoad{"settings-server-test"};
const LoadKey kSiteTestLoad{"settings-described-site-test"};
// How many servers the list shows without scrolling.
constexpr int kServerLinesShown = 4;
// How many described sites the list shows without scrolling; fewer sites, fewer lines.
constexpr int kSiteLinesShown = 3;

// What 测试连接 found, made on the worker.
struct TestOutcome {
    // Kind defaults to Failed, so Failure need only fill in the two error texts.
    enum class Kind { Failed, NotResults, Found };
    Kind kind = Kind::Failed;
    int rows = 0;
    Text errorText;    // Failed
    Text errorDetail;  // Failed
    QString gist;      // NotResults: what answered instead, one short line
};

// The most characters of a page's title or text the test result quotes.
constexpr qsizetype kMostQuoted = 24;
// The most characters of a health line shown: a described site's whole
// count of rows and fields fits.
constexpr qsizetype kMostHealthShown = 64;
// How much of a page is looked at for its title or its first words.
constexpr qsizetype kMostLookedAt = 16 * 1024;

// `text` on one line, without control characters, at most `most` long.
QString OneShortLine(const QString& text, qsizetype most = kMostQuoted) {
    QString line = text;
    line.replace(QRegularExpression(QStringLiteral("[\\p{Cc}\\p{Cf}\\p{Zl}\\p{Zp}]")),
                 QStringLiteral(" "));
    line = line.simplified();
    if (line.size() > most) {
        // Not between the two halves of a character beyond the BMP.
        const qsizetype cut = line[most - 1].isHighSurrogate() ? most - 1 : most;
        line = line.first(cut) + QStringLiteral("…");
    }
    return line;
}

// What a 2xx page that is no result page holds: its status, and its title
// or else its first words, so a wrong address can be told at a glance.
QString PageGist(const Text& statusLine, const std::u16string& text, int rows) {
    QString gist = ToQString(statusLine);
    // A page that has rows but no total count is described by that fact rather than by quoting it.
    if (rows > 0) {
        return gist + QStringLiteral("，有 %1 条资源却没有结果总数").arg(rows);
    }
    // Only the first 16 KiB is searched, so a huge page costs the regular expressions a bounded
    // amount of work. substr clamps when the text is shorter.
    const QString start =
        QString::fromStdU16String(text.substr(0, static_cast<std::size_t>(kMostLookedAt)));
    static const QRegularExpression title(
        QStringLiteral("<title[^>]*>(.*?)</title"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // captured(1) is empty when there is no title, which sends the code on to the page's words.
    const QString named = OneShortLine(title.match(start).captured(1));
    if (!named.isEmpty()) return gist + QStringLiteral("，标题“") + named + QStringLiteral("”");
    // What a browser would show first: the text between the tags.
    static const QRegularExpression hidden(
        QStringLiteral("<(script|style)\\b.*?</\\1\\s*>|<!--.*?-->|<[^>]*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // start is const and replace works in place, so a copy is edited.
    const QString words = OneShortLine(QString(start).replace(hidden, QStringLiteral(" ")));
    if (words.isEmpty()) return gist + QStringLiteral("，页面是空的");
    return gist + QStringLiteral("，内容“") + words + QStringLiteral("”");
}

TestOutcome Failure(const Text& errorText, const Text& errorDetail) {
    TestOutcome outcome;
    outcome.errorText = errorText;
    outcome.errorDetail = errorDetail;
    return outcome;
}

// Loads and reads one result page on the worker. Only a page with the
// site's count is a result page: a plain page, or a server that answers
// 200 to every address, may have neither the count nor any row.
TestOutcome TestSearch(const Text& url, CancelToken& cancel, const ProxyChoice& proxy) {
    const FetchedPage fetched = FetchPage(url, &cancel, proxy);
    if (!fetched.ok) return Failure(fetched.errorText, fetched.errorDetail);
    const ResultPage page = ParseResultPage(fetched.text, &cancel);
    TestOutcome outcome;
    outcome.rows = static_cast<int>(page.rows.size());
    if (!page.countText.empty()) {
        outcome.kind = TestOutcome::Kind::Found;
    } else {
        outcome.kind = TestOutcome::Kind::NotResults;
        outcome.gist = PageGist(fetched.statusLine, fetched.text, outcome.rows);
    }
    return outcome;
}

// Failed leaves the switch and falls to the text below it. The detail is added in full-width
// parentheses only when there is one.
QString OutcomeText(const TestOutcome& outcome) {
    switch (outcome.kind) {
        case TestOutcome::Kind::Found:
            return QStringLiteral("连接成功：找到 %1 条资源").arg(outcome.rows);
        case TestOutcome::Kind::NotResults:
            return QStringLiteral("不像搜索结果页：") + outcome.gist;
        case TestOutcome::Kind::Failed:
            break;
    }
    QString text = QStringLiteral("连接失败：") + ToQString(outcome.errorText);
    if (!outcome.errorDetail.empty()) {
        text += QStringLiteral("（") + ToQString(outcome.errorDetail) + QStringLiteral("）");
    }
    return text;
}

// Makes a red, word-wrapped label that stays hidden until Say gives it text.
QLabel* ProblemLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setWordWrap(true);
    QPalette red = label->palette();
    red.setColor(QPalette::WindowText, QColor(200, 0, 0));
    label->setPalette(red);
    label->hide();
    return label;
}

// Uses the string's own size rather than a terminating zero.
QString Utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// `detail` with `prefix` before it, unless the server's own line already
// starts with those words.
QString Prefixed(const QString& prefix, const QString& detail) {
    const QString bare = prefix.chopped(1);  // without its "："
    if (detail.isEmpty()) return bare;
    if (detail.startsWith(bare)) return detail;
    return prefix + detail;
}

// The list's line for a described site: its name and its file's name.
QString SiteItemText(const SiteRules& rules) {
    const QString name = Utf8(rules.name);
    const QString file = QFileInfo(Utf8(rules.file)).fileName();
    return file.isEmpty() ? name : name + QStringLiteral("（") + file + QStringLiteral("）");
}

// The list's line for a server: its address, marked when it is off.
QString ServerItemText(const ServerSetting& server) {
    QString text = server.url.isEmpty() ? QStringLiteral("（未填写地址）") : server.url;
    if (!server.on) text += QStringLiteral("（未启用）");
    return text;
}

}  // namespace

// The detail is flattened to one line of at most 64 characters. NeedsLogin ignores the detail.
// Failed shows the detail alone, or "连接失败" when there is none.
QString HealthLine(const SourceHealth& health) {
    const QString detail = OneShortLine(Utf8(health.detail), kMostHealthShown);
    switch (health.state) {
        case SourceHealth::State::Ok:
            return Prefixed(QStringLiteral("正常："), detail);
        case SourceHealth::State::NeedsLogin:
            return QStringLiteral("需要登录");
        case SourceHealth::State::LoginFailed:
            return Prefixed(QStringLiteral("登录失败："), detail);
        case SourceHealth::State::Failed:
            break;
    }
    return detail.isEmpty() ? QStringLiteral("连接失败") : detail;
}

SettingsDialog::SettingsDialog(const SettingsValues& shown, ProxyEnvironment environment,
                               QWidget* parent, ServerTools servers, SiteTools sites)
    : QDialog(parent),
      environment_(std::move(environment)),
      tools_(std::move(servers)),
      siteTools_(std::move(sites)),
      sitesOffShown_(shown.sitesOff) {
    // Defaulting here means every later Read, Write and Remove can skip a null check.
    if (!tools_.secrets) tools_.secrets = std::make_shared<DesktopKeyring>();
    setObjectName(QStringLiteral("settingsDialog"));
    setWindowTitle(QStringLiteral("设置"));
    setFont(LayoutFont());

    siteField_ = new QLineEdit(ToQString(shown.siteRoot), this);
    siteField_->setObjectName(QStringLiteral("siteField"));
    siteField_->setPlaceholderText(QStringLiteral("例如 http://example.com/"));
    siteField_->setMinimumWidth(300);
    siteHint_ =
        new QLabel(QStringLiteral("站点地址是网盘分享搜索网站的根地址。没有的话，可运行本软件包"
                                  "附带的示例站点 trevolin-sample-site --port 8930，"
                                  "再填写 http://127.0.0.1:8930/"),
                   this);
    siteHint_->setObjectName(QStringLiteral("siteHint"));
    siteHint_->setTextFormat(Qt::PlainText);
    siteHint_->setWordWrap(true);
    siteHint_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont small = siteHint_->font();
    // A font sized in pixels shrinks by one pixel, but not below 9. A font sized in points shrinks
    // to 90%.
    if (small.pixelSize() > 0) {
        small.setPixelSize(std::max(small.pixelSize() - 1, 9));
    } else {
        small.setPointSizeF(small.pointSizeF() * 0.9);
    }
    siteHint_->setFont(small);
    QPalette muted = siteHint_->palette();
    // The hint takes the placeholder colour, so it reads as secondary text.
    muted.setColor(QPalette::WindowText, muted.color(QPalette::PlaceholderText));
    siteHint_->setPalette(muted);
    siteProblem_ = ProblemLabel("siteProblem", this);
    testButton_ = new QPushButton(QStringLiteral("测试连接"), this);
    testButton_->setObjectName(QStringLiteral("testConnection"));
    // Enter in a field saves; only a click or Space runs the test.
    testButton_->setAutoDefault(false);
    testResult_ = new QLabel(this);
    testResult_->setObjectName(QStringLiteral("testResult"));
    testResult_->setTextFormat(Qt::PlainText);
    testResult_->setWordWrap(true);
    testResult_->hide();

    proxyField_ = new QLineEdit(shown.proxy, this);
    proxyField_->setObjectName(QStringLiteral("proxyField"));
    proxyField_->setPlaceholderText(QStringLiteral("留空则使用环境变量中的代理"));
    proxyProblem_ = ProblemLabel("proxyProblem", this);
    // Far beyond any address; a pasted page would stall the field and the checks.
    for (QLineEdit* field : {siteField_, proxyField_}) field->setMaxLength(kMostSettingLength);

    autoCheck_ = new QCheckBox(QStringLiteral("自动检查分享链接"), this);
    autoCheck_->setObjectName(QStringLiteral("autoCheck"));
    autoCheck_->setChecked(shown.autoCheck);
    hideDead_ = new QCheckBox(QStringLiteral("隐藏失效资源"), this);
    hideDead_->setObjectName(QStringLiteral("hideDead"));
    hideDead_->setChecked(shown.hideDead);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    QPushButton* save = buttons->button(QDialogButtonBox::Save);
    save->setText(QStringLiteral("保存"));
    save->setObjectName(QStringLiteral("save"));
    // Saving is the default, so Enter in a field saves. The test buttons set autoDefault off so
    // that Enter does not go to them instead.
    save->setDefault(true);
    saveButton_ = save;
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setText(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("cancel"));

    auto* siteLabel = new QLabel(QStringLiteral("站点地址："), this);
    siteLabel->setBuddy(siteField_);
    auto* proxyLabel = new QLabel(QStringLiteral("HTTP 代理："), this);
    proxyLabel->setBuddy(proxyField_);

    auto* grid = new QGridLayout(this);
    grid->addWidget(siteLabel, 0, 0);
    grid->addWidget(siteField_, 0, 1);
    grid->addWidget(testButton_, 0, 2);
    grid->addWidget(siteHint_, 1, 1, 1, 2);
    grid->addWidget(siteProblem_, 2, 1, 1, 2);
    grid->addWidget(testResult_, 3, 1, 1, 2);
    grid->addWidget(proxyLabel, 4, 0);
    grid->addWidget(proxyField_, 4, 1, 1, 2);
    grid->addWidget(proxyProblem_, 5, 1, 1, 2);
    grid->addWidget(autoCheck_, 6, 1, 1, 2);
    grid->addWidget(hideDead_, 7, 1, 1, 2);
    // Creates serverList_, the server fields, the buttons and keyringNote_, which the server box
    // and the grid place just below. It must run before them.
    BuildServerSection(shown.servers);
    auto* serverBox = new QGroupBox(QStringLiteral("搜索服务器"), this);
    serverBox->setObjectName(QStringLiteral("serverBox"));
    auto* serverGrid = new QGridLayout(serverBox);
    auto* listButtons = new QVBoxLayout;
    listButtons->addWidget(addServer_);
    listButtons->addWidget(removeServer_);
    listButtons->addStretch();
    serverGrid->addWidget(serverList_, 0, 0, 1, 2);
    serverGrid->addLayout(listButtons, 0, 2);
    auto* urlLabel = new QLabel(QStringLiteral("地址："), serverBox);
    urlLabel->setBuddy(serverUrl_);
    auto* userLabel = new QLabel(QStringLiteral("用户名："), serverBox);
    userLabel->setBuddy(serverUser_);
    auto* passwordLabel = new QLabel(QStringLiteral("密码："), serverBox);
    passwordLabel->setBuddy(serverPassword_);
    serverGrid->addWidget(urlLabel, 1, 0);
    serverGrid->addWidget(serverUrl_, 1, 1);
    serverGrid->addWidget(serverOn_, 1, 2);
    serverGrid->addWidget(userLabel, 2, 0);
    serverGrid->addWidget(serverUser_, 2, 1);
    serverGrid->addWidget(passwordLabel, 3, 0);
    serverGrid->addWidget(serverPassword_, 3, 1);
    serverGrid->addWidget(serverTest_, 3, 2);
    serverGrid->addWidget(serverProblem_, 4, 1, 1, 2);
    serverGrid->addWidget(serverResult_, 5, 1, 1, 2);
    serverGrid->setColumnStretch(1, 1);
    grid->addWidget(serverBox, 8, 0, 1, 3);
    grid->addWidget(keyringNote_, 9, 0, 1, 3);
    // Returns either the list of described sites or a note saying there are none.
    grid->addWidget(BuildSiteSection(shown.sitesOff), 10, 0, 1, 3);
    grid->addWidget(buttons, 11, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    // As tall as what it says; not to be maximised.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
    connect(testButton_, &QPushButton::clicked, this, &SettingsDialog::TestConnection);
    // A refusal stands until the field it is about changes.
    connect(siteField_, &QLineEdit::textEdited, this, [this] { Say(siteProblem_, {}); });
    connect(proxyField_, &QLineEdit::textEdited, this, [this] { Say(proxyProblem_, {}); });
    // A test's result is about the fields as they were: any change drops it,
    // and a test still running.
    for (QLineEdit* field : {siteField_, proxyField_}) {
        // textChanged also fires on changes made by code, not only on typing, so any change to
        // either field drops the result.
        connect(field, &QLineEdit::textChanged, this, [this] {
            loads_.Cancel(kTestLoad);
            Say(testResult_, {});
        });
    }

    // The site field's text is selected, so typing replaces the address shown.
    siteField_->setFocus();
    siteField_->selectAll();
    // Must come after BuildServerSection has filled servers_, whose kept keys it reads.
    ReadKeptPasswords();
}

void SettingsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Asked for once the window is on the screen: the next key typed goes
    // to the site field, also where no window manager hands the focus over.
    QMetaObject::invokeMethod(this, &QWidget::activateWindow, Qt::QueuedConnection);
}

// The site is checked first in the dialog, so focus goes to the proxy only when the site passed.
void SettingsDialog::FocusRefused(bool siteAccepted) {
    QLineEdit* field = siteAccepted ? proxyField_ : siteField_;
    field->setFocus();
    field->selectAll();
}

// Empty text hides the label, and a hidden label takes no room in the grid.
void SettingsDialog::Say(QLabel* label, const QString& text) {
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

// An empty field gets its own message before the checker's. On success the checker's address is
// returned, not the raw text.
std::optional<Text> SettingsDialog::CheckedSite() {
    const QString given = siteField_->text().trimmed();
    const CheckedAddress checked = CheckWebAddress(given, true);
    if (given.isEmpty()) {
        Say(siteProblem_, QStringLiteral("请填写站点地址"));
    } else if (checked.fault != AddressFault::None) {
        Say(siteProblem_, AddressFaultChinese(checked.fault));
    } else {
        Say(siteProblem_, {});
        return checked.address;
    }
    return std::nullopt;
}

// An empty field means the environment's proxies are used, so those are checked instead, and the
// empty string is returned. A typed proxy is checked and returned in the form every load uses.
std::optional<QString> SettingsDialog::CheckedProxy() {
    const QString given = proxyField_->text().trimmed();
    if (given.isEmpty()) {
        // The environment's proxy is used from now on, so it must be usable.
        if (const std::optional<EnvironmentProxyFault> bad =
                CheckEnvironmentProxies(environment_)) {
            Say(proxyProblem_, QStringLiteral("环境变量 ") + QString::fromLatin1(bad->name) +
                                   QStringLiteral(" 的代理无法使用：") +
                                   ProxyFaultChinese(bad->fault));
            return std::nullopt;
        }
        Say(proxyProblem_, {});
        return given;
    }
    const CheckedProxySetting checked = CheckProxySetting(given);
    if (!checked.ok()) {
        Say(proxyProblem_, ProxySettingFaultChinese(checked));
        return std::nullopt;
    }
    Say(proxyProblem_, {});
    // Kept as every load uses it: "host:port", credentials first if any.
    return ToQString(ProxyAddressOf(ToText(checked.proxy)).value_or(Text()));
}

// Tests the site field and proxy field as they stand. When either is refused, the running test is
// cancelled and its result cleared, so no answer about other values is shown. Otherwise the search
// URL for the test keyword is built with Paging and loaded on that site's queue. The proxy choice
// is worked out on this thread and copied into the worker's function.
void SettingsDialog::TestConnection() {
    const std::optional<Text> site = CheckedSite();
    // Both checks run before either result is looked at, so one press shows the problems of both
    // fields.
    const std::optional<QString> proxy = CheckedProxy();
    if (!site || !proxy) {
        FocusRefused(site.has_value());
        loads_.Cancel(kTestLoad);
        Say(testResult_, {});
        return;
    }
    const Text url = Paging(*site).Search(ToText(QString::fromUtf16(kTestKeyword))).url;
    Say(testResult_, QStringLiteral("正在连接…"));
    loads_.Start<TestOutcome>(
        {kTestLoad, SiteQueueOf(url)},
        [url, choice = ProxyChoiceOf(*proxy, environment_)](CancelToken& cancel) {
            return TestSearch(url, cancel, choice);
        },
        [this](TestOutcome& outcome) { Say(testResult_, OutcomeText(outcome)); },
        Failure(WebAccessErrorText(713), {}));
}

// A press is ignored while keyring writes are pending. If the keyring has already refused, the
// next 保存 saves without it. Otherwise the passwords are written first, and the save happens only
// if the keyring accepted them; a refusal leaves the dialog open with its note.
void SettingsDialog::accept() {
    if (writing_) return;
    const std::optional<Text> site = CheckedSite();
    const std::optional<QString> proxy = CheckedProxy();
    if (!site || !proxy) return FocusRefused(site.has_value());
    std::optional<std::vector<ServerSetting>> servers = CheckedServers();
    if (!servers) return;
    if (keyringRefused_) return Save(*site, *proxy, *std::move(servers));
    // The checked values are captured by copy, because the callback may run after accept has
    // returned.
    WritePasswords([this, site = *site, proxy = *proxy, servers = *std::move(servers)] {
        if (!keyringRefused_) Save(site, proxy, servers);
    });
}

// Kept passwords that are no longer used are removed first. Then the values are gathered from the
// widgets and the checked lists, saved is emitted, and only then does the dialog close.
void SettingsDialog::Save(const Text& site, const QString& proxy,
                          std::vector<ServerSetting> servers) {
    RemoveDroppedPasswords(servers);
    SettingsValues values;
    values.siteRoot = site;
    values.proxy = proxy;
    values.autoCheck = autoCheck_->isChecked();
    values.hideDead = hideDead_->isChecked();
    // Every password typed this session is passed on, including an empty one, under the key of the
    // row's current address and user. The window can therefore use them even when the keyring
    // refused them.
    for (const ServerRow& row : servers_) {
        if (row.typed) values.passwords[ServerPasswordKey(row.server)] = *row.typed;
    }
    values.servers = std::move(servers);
    values.sitesOff = SitesOff();
    emit saved(values);
    QDialog::accept();
}

// accept, reject and closing all end here. Cancelling every test keeps a late answer from writing
// into a dialog that is closing.
void SettingsDialog::done(int result) {
    loads_.CancelAll();
    QDialog::done(result);
}

void SettingsDialog::BuildServerSection(const std::vector<ServerSetting>& servers) {
    serverList_ = new QListWidget(this);
    serverList_->setObjectName(QStringLiteral("serverList"));
    // Four lines of text, both frame borders and a 4-pixel margin.
    serverList_->setFixedHeight(serverList_->fontMetrics().height() * kServerLinesShown +
                                2 * serverList_->frameWidth() + 4);
    addServer_ = new QPushButton(QStringLiteral("添加"), this);
    addServer_->setObjectName(QStringLiteral("addServer"));
    removeServer_ = new QPushButton(QStringLiteral("删除"), this);
    removeServer_->setObjectName(QStringLiteral("removeServer"));
    serverUrl_ = new QLineEdit(this);
    serverUrl_->setObjectName(QStringLiteral("serverUrl"));
    serverUrl_->setPlaceholderText(QStringLiteral("例如 http://127.0.0.1:8888/"));
    serverOn_ = new QCheckBox(QStringLiteral("启用"), this);
    serverOn_->setObjectName(QStringLiteral("serverOn"));
    serverUser_ = new QLineEdit(this);
    serverUser_->setObjectName(QStringLiteral("serverUser"));
    serverUser_->setPlaceholderText(QStringLiteral("不需要登录则留空"));
    serverPassword_ = new QLineEdit(this);
    serverPassword_->setObjectName(QStringLiteral("serverPassword"));
    serverPassword_->setEchoMode(QLineEdit::Password);
    for (QLineEdit* field : {serverUrl_, serverUser_, serverPassword_}) {
        field->setMaxLength(kMostSettingLength);
    }
    serverTest_ = new QPushButton(QStringLiteral("测试连接"), this);
    serverTest_->setObjectName(QStringLiteral("serverTest"));
    serverTest_->setAutoDefault(false);
    for (QPushButton* button : {addServer_, removeServer_}) button->setAutoDefault(false);
    serverProblem_ = ProblemLabel("serverProblem", this);
    serverProblem_->setTextFormat(Qt::PlainText);
    serverResult_ = new QLabel(this);
    serverResult_->setObjectName(QStringLiteral("serverResult"));
    serverResult_->setTextFormat(Qt::PlainText);
    serverResult_->setWordWrap(true);
    serverResult_->hide();
    keyringNote_ = ProblemLabel("keyringNote", this);
    keyringNote_->setTextFormat(Qt::PlainText);

    // keptKey records the key the password was saved under. Later edits to the address or user can
    // then be told apart from it.
    for (const ServerSetting& server : servers) {
        ServerRow row;
        row.server = server;
        row.keptKey = ServerPasswordKey(server);
        servers_.push_back(std::move(row));
        serverList_->addItem(ServerItemText(server));
    }
    connect(serverList_, &QListWidget::currentRowChanged, this, [this](int row) {
        // A test's answer and a refusal are about the server they were for.
        DropServerTest();
        Say(serverProblem_, {});
        ShowServer(row);
    });
    connect(addServer_, &QPushButton::clicked, this, &SettingsDialog::AddServer);
    connect(removeServer_, &QPushButton::clicked, this, &SettingsDialog::RemoveServer);
    connect(serverTest_, &QPushButton::clicked, this, &SettingsDialog::TestServer);
    // textEdited fires only on typing, so ShowServer's setText does not write back into the row.
    connect(serverUrl_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (ServerRow* row = CurrentServer()) row->server.url = text;
        ServerEdited();
    });
    connect(serverUser_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (ServerRow* row = CurrentServer()) row->server.user = text;
        ServerEdited();
    });
    // A newly typed password clears the refusal, so the next 保存 tries the keyring again.
    // typedSaved is reset so the new text gets written.
    connect(serverPassword_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (ServerRow* row = CurrentServer()) {
            row->typed = text;
            row->typedSaved = false;
        }
        keyringRefused_ = false;
        Say(keyringNote_, {});
        ServerEdited();
    });
    // clicked, not toggled, so ShowServer's setChecked does not count as an edit.
    connect(serverOn_, &QCheckBox::clicked, this, [this](bool on) {
        if (ServerRow* row = CurrentServer()) row->server.on = on;
        ServerEdited();
    });
    // ShowServer is called directly so an empty list disables the server fields.
    ShowServer(servers_.empty() ? -1 : 0);
    if (!servers_.empty()) serverList_->setCurrentRow(0);
}

// When there are no sites, only a note is made, and siteList_, siteTest_ and siteResult_ are not
// created. DropSiteTest and SitesOff check for that.
QWidget* SettingsDialog::BuildSiteSection(const std::vector<QString>& sitesOff) {
    auto* box = new QGroupBox(QStringLiteral("描述的站点"), this);
    box->setObjectName(QStringLiteral("describedSiteBox"));
    auto* grid = new QGridLayout(box);
    if (siteTools_.sites.empty()) {
        // Where such a site would come from, in one line.
        const std::string dir = UserSiteRulesDir();
        auto* none = new QLabel(
            dir.empty() ? QStringLiteral("没有描述的站点")
                        : QStringLiteral("没有描述的站点，可将站点的 JSON 文件放在 ") + Utf8(dir),
            box);
        none->setObjectName(QStringLiteral("noDescribedSite"));
        none->setTextFormat(Qt::PlainText);
        none->setWordWrap(true);
        none->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(none, 0, 0);
        return box;
    }

    siteList_ = new QListWidget(box);
    siteList_->setObjectName(QStringLiteral("describedSiteList"));
    // At most three lines, and fewer for fewer sites. Example: two sites give two lines.
    const int lines = std::min(static_cast<int>(siteTools_.sites.size()), kSiteLinesShown);
    siteList_->setFixedHeight(siteList_->fontMetrics().height() * lines +
                              2 * siteList_->frameWidth() + 4);
    for (const SiteRules& rules : siteTools_.sites) {
        auto* item = new QListWidgetItem(SiteItemText(rules), siteList_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(SiteIsOn(sitesOff, rules.file) ? Qt::Checked : Qt::Unchecked);
        item->setToolTip(Utf8(rules.file));
    }
    siteTest_ = new QPushButton(QStringLiteral("测试连接"), box);
    siteTest_->setObjectName(QStringLiteral("describedSiteTest"));
    siteTest_->setAutoDefault(false);
    siteResult_ = new QLabel(box);
    siteResult_->setObjectName(QStringLiteral("describedSiteResult"));
    siteResult_->setTextFormat(Qt::PlainText);
    siteResult_->setWordWrap(true);
    siteResult_->hide();
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(siteTest_);
    buttons->addStretch();
    grid->addWidget(siteList_, 0, 0);
    grid->addLayout(buttons, 0, 1);
    grid->addWidget(siteResult_, 1, 0, 1, 2);
    grid->setColumnStretch(0, 1);

    connect(siteList_, &QListWidget::currentRowChanged, this, [this](int row) {
        // An answer is about the site it was for; switching a site on or
        // off leaves it standing.
        DropSiteTest();
        siteTest_->setEnabled(row >= 0 && siteTools_.tester != nullptr);
    });
    connect(siteTest_, &QPushButton::clicked, this, &SettingsDialog::TestDescribedSite);
    // Moving from no row to row 0 fires currentRowChanged, which sets whether the test button is
    // enabled.
    siteList_->setCurrentRow(0);
    return box;
}

void SettingsDialog::DropSiteTest() {
    loads_.Cancel(kSiteTestLoad);
    if (siteResult_) Say(siteResult_, {});
}

// The previous answer is dropped before the bounds check, so a refused press still clears it. The
// rules are copied into the worker's function and run on the queue of the site's root.
void SettingsDialog::TestDescribedSite() {
    const int row = siteList_->currentRow();
    DropSiteTest();
    if (row < 0 || row >= static_cast<int>(siteTools_.sites.size()) || !siteTools_.tester) return;
    const SiteRules& rules = siteTools_.sites[static_cast<std::size_t>(row)];
    Say(siteResult_, QStringLiteral("正在连接…"));
    loads_.Start<SourceHealth>(
        {kSiteTestLoad, SiteQueueOf(rules.root)},
        [tester = siteTools_.tester, rules](CancelToken&) { return tester(rules); },
        [this](SourceHealth& health) { Say(siteResult_, HealthLine(health)); },
        SourceHealth{SourceHealth::State::Failed, "连接失败"});
}

// Rows that are unchecked now come first in list order. The result keeps the shown off list in its
// order, keeping a file that is no longer listed or is still unchecked, then appends newly
// unchecked files. Example: shown {a, x}, listed a, b, c with a and b unchecked, gives {a, x, b}.
// With no list, the shown list comes back as it was.
std::vector<QString> SettingsDialog::SitesOff() const {
    std::vector<QString> unchecked;
    for (int row = 0; siteList_ && row < siteList_->count(); ++row) {
        if (siteList_->item(row)->checkState() != Qt::Checked) {
            unchecked.push_back(Utf8(siteTools_.sites[static_cast<std::size_t>(row)].file));
        }
    }
    const auto listed = [this](const QString& file) {
        return std::ranges::any_of(siteTools_.sites, [&file](const SiteRules& rules) {
            return Utf8(rules.file) == file;
        });
    };
    // In the order shown, so that nothing changed is nothing to keep.
    std::vector<QString> off;
    for (const QString& file : sitesOffShown_) {
        if (!listed(file) || std::ranges::find(unchecked, file) != unchecked.end()) {
            off.push_back(file);
        }
    }
    for (const QString& file : unchecked) {
        if (std::ranges::find(off, file) == off.end()) off.push_back(file);
    }
    return off;
}

// Asks the keyring which servers have a password, to show them as set; the
// passwords themselves stay out of the fields.
void SettingsDialog::ReadKeptPasswords() {
    for (const ServerRow& row : servers_) {
        const QString key = row.keptKey;
        tools_.secrets->Read(key, this, [this, key](std::optional<QString> password, SecretFault) {
            if (!password) return;
            for (ServerRow& each : servers_) {
                if (each.keptKey == key) each.passwordKept = true;
            }
            ShowServer(serverList_->currentRow());
        });
    }
}

// Returns null when no row is current, or when the list and servers_ disagree on the row.
SettingsDialog::ServerRow* SettingsDialog::CurrentServer() {
    const int row = serverList_->currentRow();
    return row >= 0 && row < static_cast<int>(servers_.size()) ? &servers_[static_cast<std::size_t>(row)]
                                                               : nullptr;
}

// The fields are enabled only for a valid row, and testing also needs a tester. fill leaves equal
// text untouched. When the row shown is the one being edited, the cursor stays where the user was
// typing; showing another row puts the cursor at the end of the new text. With no row, the switch
// shows as on.
void SettingsDialog::ShowServer(int row) {
    const bool any = row >= 0 && row < static_cast<int>(servers_.size());
    for (QWidget* field : std::initializer_list<QWidget*>{serverUrl_, serverOn_, serverUser_,
                                                          serverPassword_, removeServer_}) {
        field->setEnabled(any);
    }
    serverTest_->setEnabled(any && tools_.tester != nullptr);
    const ServerRow* shown = any ? &servers_[static_cast<std::size_t>(row)] : nullptr;
    const bool cursorStays = shown != nullptr && shown == CurrentServer();
    auto fill = [cursorStays](QLineEdit* field, const QString& text) {
        if (field->text() == text) return;
        const int at = field->cursorPosition();
        field->setText(text);
        if (cursorStays) field->setCursorPosition(at);
    };
    fill(serverUrl_, shown ? shown->server.url : QString());
    fill(serverUser_, shown ? shown->server.user : QString());
    fill(serverPassword_, shown && shown->typed ? *shown->typed : QString());
    serverOn_->setChecked(shown ? shown->server.on : true);
    // A kept password belongs to the address and user it was saved for.
    const bool kept = shown && !shown->typed && shown->passwordKept &&
                      ServerPasswordKey(shown->server) == shown->keptKey;
    serverPassword_->setPlaceholderText(kept ? QStringLiteral("已保存") : QString());
}

// Runs after every edit of the current server: stale test and refusal are dropped, and the list
// line and fields are redrawn.
void SettingsDialog::ServerEdited() {
    DropServerTest();
    Say(serverProblem_, {});
    RefreshServerItem(serverList_->currentRow());
    // The placeholder follows the address and user typed.
    ShowServer(serverList_->currentRow());
}

void SettingsDialog::RefreshServerItem(int row) {
    if (QListWidgetItem* item = serverList_->item(row)) {
        item->setText(ServerItemText(servers_[static_cast<std::size_t>(row)].server));
    }
}

// Bumping serverEdits_ makes a keyring read that TestServer is still waiting on start no test when
// it answers.
void SettingsDialog::DropServerTest() {
    ++serverEdits_;
    loads_.Cancel(kServerTestLoad);
    Say(serverResult_, {});
}

void SettingsDialog::AddServer() {
    DropServerTest();
    servers_.push_back({});
    // The new row starts empty. Setting it current fires currentRowChanged, which shows it.
    serverList_->addItem(ServerItemText({}));
    serverList_->setCurrentRow(serverList_->count() - 1);
    serverUrl_->setFocus();
}

// A kept password is only noted in droppedKeys_ here. It is removed from the keyring on 保存, so
// cancelling the dialog keeps it.
void SettingsDialog::RemoveServer() {
    const int row = serverList_->currentRow();
    if (row < 0 || row >= static_cast<int>(servers_.size())) return;
    DropServerTest();
    Say(serverProblem_, {});
    const ServerRow& removed = servers_[static_cast<std::size_t>(row)];
    if (!removed.keptKey.isEmpty()) droppedKeys_.push_back(removed.keptKey);
    servers_.erase(servers_.begin() + row);
    // takeItem hands the item back to the caller, so it is deleted here.
    delete serverList_->takeItem(row);
    ShowServer(serverList_->currentRow());
}

// CheckedServer may normalise the row or refuse it, and refuses row -1. A typed password, a
// missing kept password, or an address or user changed since saving means the test runs with the
// typed text or none. Otherwise the kept password is read first.
void SettingsDialog::TestServer() {
    const int row = serverList_->currentRow();
    DropServerTest();
    const std::optional<ServerSetting> server = CheckedServer(row);
    if (!server || !tools_.tester) return;
    const ServerRow& shown = servers_[static_cast<std::size_t>(row)];
    if (shown.typed || !shown.passwordKept || ServerPasswordKey(*server) != shown.keptKey) {
        return StartServerTest(*server, shown.typed.value_or(QString()));
    }
    // The kept password, read for the test alone.
    Say(serverResult_, QStringLiteral("正在连接…"));
    // The edit count is taken as the read starts. Any edit or new test before the answer changes
    // it, and the answer is then ignored.
    const unsigned edits = serverEdits_;
    tools_.secrets->Read(shown.keptKey, this,
                         [this, edits, server = *server](std::optional<QString> password,
                                                         SecretFault) {
                             if (edits == serverEdits_) {
                                 StartServerTest(server, password.value_or(QString()));
                             }
                         });
}

// Runs on the queue of the server's address. The server and password are copied into the worker's
// function.
void SettingsDialog::StartServerTest(const ServerSetting& server, const QString& password) {
    Say(serverResult_, QStringLiteral("正在连接…"));
    loads_.Start<SourceHealth>(
        {kServerTestLoad, SiteQueueOf(ToText(server.url))},
        [tester = tools_.tester, server, password](CancelToken&) {
            return tester(server, password);
        },
        [this](SourceHealth& health) { Say(serverResult_, HealthLine(health)); },
        SourceHealth{SourceHealth::State::Failed, "连接失败"});
}

// A refused row is made current and its problem shown, with focus in the address field. An
// accepted row gets the checked address and a trimmed user written back, so the password key taken
// afterwards matches the one that is saved.
std::optional<ServerSetting> SettingsDialog::CheckedServer(int row) {
    if (row < 0 || row >= static_cast<int>(servers_.size())) return std::nullopt;
    ServerRow& edited = servers_[static_cast<std::size_t>(row)];
    const QString given = edited.server.url.trimmed();
    const CheckedAddress checked = CheckWebAddress(given, true);
    QString problem;
    if (given.isEmpty()) {
        problem = QStringLiteral("请填写服务器地址");
    } else if (checked.fault != AddressFault::None) {
        problem = AddressFaultChinese(checked.fault);
    } else if (!QUrl(given).userInfo().isEmpty()) {
        problem = QStringLiteral("地址中不能含用户名或密码，请填在下面的栏中");
    }
    if (!problem.isEmpty()) {
        serverList_->setCurrentRow(row);
        Say(serverProblem_, QStringLiteral("服务器地址有误：") + problem);
        serverUrl_->setFocus();
        serverUrl_->selectAll();
        return std::nullopt;
    }
    // As every load and the store then have it: its closing "/", its host in ASCII.
    edited.server.url = ToQString(checked.address);
    edited.server.user = edited.server.user.trimmed();
    RefreshServerItem(row);
    if (row == serverList_->currentRow()) ShowServer(row);
    return edited.server;
}

// Stops at the first refused row. Duplicates are compared by key after each row has been
// normalised by CheckedServer.
std::optional<std::vector<ServerSetting>> SettingsDialog::CheckedServers() {
    std::vector<ServerSetting> checked;
    std::set<QString> keys;
    for (int row = 0; row < static_cast<int>(servers_.size()); ++row) {
        std::optional<ServerSetting> server = CheckedServer(row);
        if (!server) return std::nullopt;
        // One password per address and user.
        if (!keys.insert(ServerPasswordKey(*server)).second) {
            serverList_->setCurrentRow(row);
            Say(serverProblem_, QStringLiteral("这个服务器和用户名已在列表中"));
            serverUrl_->setFocus();
            return std::nullopt;
        }
        checked.push_back(*std::move(server));
    }
    Say(serverProblem_, {});
    return checked;
}

void SettingsDialog::WritePasswords(std::function<void()> then) {
    struct Pending {
        // The extra count for the call itself keeps answers that arrive while the loop runs from
        // reaching zero before every write has started.
        int left = 1;  // the writes, and this call until it has started them all
        bool noKeyring = false;
        QString otherFault;
    };
    auto pending = std::make_shared<Pending>();
    // Runs once per answer and once more at the end of the call. Only the last one re-enables
    // saving, shows the outcome and calls `then`. Example: two typed passwords make left 3; two
    // answers bring it to 1; the final call brings it to 0.
    auto answered = [this, pending, then = std::move(then)] {
        if (--pending->left > 0) return;
        writing_ = false;
        saveButton_->setEnabled(true);
        if (pending->noKeyring) {
            keyringRefused_ = true;
            Say(keyringNote_, QStringLiteral("没有可用的密钥环，密码未保存。"
                                             "再按“保存”则密码只在本次运行中使用"));
        } else if (!pending->otherFault.isEmpty()) {
            keyringRefused_ = true;
            Say(keyringNote_, QStringLiteral("密码未保存：") + OneShortLine(pending->otherFault) +
                                  QStringLiteral("。再按“保存”则密码只在本次运行中使用"));
        } else {
            Say(keyringNote_, {});
        }
        then();
    };
    writing_ = true;
    saveButton_->setEnabled(false);
    for (ServerRow& row : servers_) {
        // A password is written only if it was typed and not yet saved, so a second 保存 does not
        // write it again.
        if (!row.typed || row.typedSaved) continue;
        ++pending->left;
        const QString key = ServerPasswordKey(row.server);
        auto done = [this, pending, answered, key](SecretFault fault) {
            if (fault.kind == SecretFault::Kind::NoKeyring) pending->noKeyring = true;
            // A missing keyring is reported in preference to other faults. Of the other faults,
            // the last one to answer gives the text.
            if (fault.kind == SecretFault::Kind::Other) pending->otherFault = fault.text;
            if (fault.ok()) {
                // Every row with the same key is marked, so none of them is written again.
                for (ServerRow& each : servers_) {
                    if (ServerPasswordKey(each.server) == key) each.typedSaved = true;
                }
            }
            answered();
        };
        // An emptied password field removes the kept password instead of storing an empty one.
        if (row.typed->isEmpty()) {
            tools_.secrets->Remove(key, this, done);
        } else {
            tools_.secrets->Write(key, *row.typed, this, done);
        }
    }
    answered();
}

// A password kept for a server that is gone, or for an address or user it no
// longer has, is removed; nothing waits for the keyring's answer.
void SettingsDialog::RemoveDroppedPasswords(const std::vector<ServerSetting>& saved) {
    std::set<QString> inUse;
    for (const ServerSetting& server : saved) inUse.insert(ServerPasswordKey(server));
    // The candidates are the keys of removed rows and the kept key of every remaining row.
    // Example: a row whose address changed after its password was kept has a kept key that no
    // saved server uses, so that password is removed.
    std::vector<QString> dropped = droppedKeys_;
    for (const ServerRow& row : servers_) {
        if (!row.keptKey.isEmpty()) dropped.push_back(row.keptKey);
    }
    for (const QString& key : dropped) {
        if (!inUse.contains(key)) tools_.secrets->Remove(key, this, [](SecretFault) {});
    }
}

}  // namespace trevolin
