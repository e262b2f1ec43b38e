#include "windows/SettingsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "search/Paging.h"
#include "search/ResultPage.h"
#include "session/QtText.h"
#include "session/SharePipeline.h"
#include "session/SiteAndProxy.h"
#include "web/WebAccess.h"
#include "windows/LayoutFont.h"

namespace trevolin {
namespace {

const LoadKey kTestLoad{"settings-test"};

// What 测试连接 found, made on the worker.
struct TestOutcome {
    bool ok = false;
    int rows = 0;
    Text errorText;
    Text errorDetail;
};

QString OutcomeText(const TestOutcome& outcome) {
    if (outcome.ok) {
        return QStringLiteral("连接成功：找到 %1 条资源").arg(outcome.rows);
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
    siteProblem_ = ProblemLabel("siteProblem", this);
    testButton_ = new QPushButton(QStringLiteral("测试连接"), this);
    testButton_->setObjectName(QStringLiteral("testConnection"));
    // Enter in a field saves; only a click or Space runs the test.
    testButton_->setAutoDefault(false);
    testResult_ = new QLabel(this);
    testResult_->setObjectName(QStringLiteral("testResult"));
    testResult_->setWordWrap(true);
    testResult_->hide();

    proxyField_ = new QLineEdit(shown.proxy, this);
    proxyField_->setObjectName(QStringLiteral("proxyField"));
    proxyField_->setPlaceholderText(QStringLiteral("留空则使用环境变量中的代理"));
    proxyProblem_ = ProblemLabel("proxyProblem", this);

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
    grid->addWidget(siteProblem_, 1, 1, 1, 2);
    grid->addWidget(testResult_, 2, 1, 1, 2);
    grid->addWidget(proxyLabel, 3, 0);
    grid->addWidget(proxyField_, 3, 1, 1, 2);
    grid->addWidget(proxyProblem_, 4, 1, 1, 2);
    grid->addWidget(autoCheck_, 5, 1, 1, 2);
    grid->addWidget(hideDead_, 6, 1, 1, 2);
    grid->addWidget(buttons, 7, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    // As tall as what it says; not to be maximised.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
    connect(testButton_, &QPushButton::clicked, this, &SettingsDialog::TestConnection);
    // A refusal stands until the field it is about changes.
    connect(siteField_, &QLineEdit::textEdited, this, [this] { Say(siteProblem_, {}); });
    connect(proxyField_, &QLineEdit::textEdited, this, [this] { Say(proxyProblem_, {}); });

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
    } else if (const ProxyFault fault = CheckProxySetting(given); fault != ProxyFault::None) {
        Say(proxyProblem_, ProxyFaultChinese(fault));
        return std::nullopt;
    }
    Say(proxyProblem_, {});
    // Kept as every load uses it: "host:port", credentials first if any.
    return given.isEmpty() ? given : ToQString(ProxyAddressOf(ToText(given)).value_or(Text()));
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
            const ResultPage page = LoadResultPage(url, &cancel, choice);
            return TestOutcome{page.ok, static_cast<int>(page.rows.size()), page.errorText,
                               page.errorDetail};
        },
        [this](TestOutcome& outcome) { Say(testResult_, OutcomeText(outcome)); },
        TestOutcome{false, 0, WebAccessErrorText(713), {}});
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
