#include "windows/SettingsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>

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

const LoadKey kTestLoad{"settings-test"};

// What 测试连接 found, made on the worker.
struct TestOutcome {
    enum class Kind { Failed, NotResults, Found };
    Kind kind = Kind::Failed;
    int rows = 0;
    Text errorText;    // Failed
    Text errorDetail;  // Failed
    QString gist;      // NotResults: what answered instead, one short line
};

// The most characters of a page's title or text the test result quotes.
constexpr qsizetype kMostQuoted = 24;
// How much of a page is looked at for its title or its first words.
constexpr qsizetype kMostLookedAt = 16 * 1024;

// `text` on one line, without control characters, at most kMostQuoted long.
QString OneShortLine(const QString& text) {
    QString line = text;
    line.replace(QRegularExpression(QStringLiteral("[\\p{Cc}\\p{Cf}\\p{Zl}\\p{Zp}]")),
                 QStringLiteral(" "));
    line = line.simplified();
    if (line.size() > kMostQuoted) {
        // Not between the two halves of a character beyond the BMP.
        const qsizetype cut =
            line[kMostQuoted - 1].isHighSurrogate() ? kMostQuoted - 1 : kMostQuoted;
        line = line.first(cut) + QStringLiteral("…");
    }
    return line;
}

// What a 2xx page that is no result page holds: its status, and its title
// or else its first words, so a wrong address can be told at a glance.
QString PageGist(const Text& statusLine, const std::u16string& text, int rows) {
    QString gist = ToQString(statusLine);
    if (rows > 0) {
        return gist + QStringLiteral("，有 %1 条资源却没有结果总数").arg(rows);
    }
    const QString start =
        QString::fromStdU16String(text.substr(0, static_cast<std::size_t>(kMostLookedAt)));
    static const QRegularExpression title(
        QStringLiteral("<title[^>]*>(.*?)</title"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QString named = OneShortLine(title.match(start).captured(1));
    if (!named.isEmpty()) return gist + QStringLiteral("，标题“") + named + QStringLiteral("”");
    // What a browser would show first: the text between the tags.
    static const QRegularExpression hidden(
        QStringLiteral("<(script|style)\\b.*?</\\1\\s*>|<!--.*?-->|<[^>]*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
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

}  // namespace

SettingsDialog::SettingsDialog(const SettingsValues& shown, ProxyEnvironment environment,
                               QWidget* parent)
    : QDialog(parent), environment_(std::move(environment)) {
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
    if (small.pixelSize() > 0) {
        small.setPixelSize(std::max(small.pixelSize() - 1, 9));
    } else {
        small.setPointSizeF(small.pointSizeF() * 0.9);
    }
    siteHint_->setFont(small);
    QPalette muted = siteHint_->palette();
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
    save->setDefault(true);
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
    grid->addWidget(buttons, 8, 0, 1, 3);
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
        connect(field, &QLineEdit::textChanged, this, [this] {
            loads_.Cancel(kTestLoad);
            Say(testResult_, {});
        });
    }

    siteField_->setFocus();
    siteField_->selectAll();
}

void SettingsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Asked for once the window is on the screen: the next key typed goes
    // to the site field, also where no window manager hands the focus over.
    QMetaObject::invokeMethod(this, &QWidget::activateWindow, Qt::QueuedConnection);
}

void SettingsDialog::FocusRefused(bool siteAccepted) {
    QLineEdit* field = siteAccepted ? proxyField_ : siteField_;
    field->setFocus();
    field->selectAll();
}

void SettingsDialog::Say(QLabel* label, const QString& text) {
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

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

void SettingsDialog::TestConnection() {
    const std::optional<Text> site = CheckedSite();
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

void SettingsDialog::accept() {
    const std::optional<Text> site = CheckedSite();
    const std::optional<QString> proxy = CheckedProxy();
    if (!site || !proxy) return FocusRefused(site.has_value());
    emit saved({*site, *proxy, autoCheck_->isChecked(), hideDead_->isChecked()});
    QDialog::accept();
}

void SettingsDialog::done(int result) {
    loads_.CancelAll();
    QDialog::done(result);
}

}  // namespace trevolin
