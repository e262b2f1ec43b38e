#pragma once

// 设置: the site, the proxy and the two switches of the row menu. Only
// values that pass the command line's own checks leave it; a refused field
// says why beside it and the dialog stays open. 测试连接 loads one result
// page of the site typed, through the proxy typed, off the window thread,
// and counts it a success only when the page has the site's result count.

#include <QDialog>
#include <QString>
#include <optional>

#include "session/LoadScheduler.h"
#include "session/Settings.h"
#include "text/Text.h"
#include "web/ProxyChoice.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace trevolin {

class SettingsDialog final : public QDialog {
    Q_OBJECT

  public:
    // The keyword 测试连接 searches for.
    static constexpr char16_t kTestKeyword[] = u"C语言";

    // `environment`: the proxy variables, for an empty proxy field.
    SettingsDialog(const SettingsValues& shown, ProxyEnvironment environment, QWidget* parent);

    // Saves when both fields pass their checks.
    void accept() override;
    // Closing, by whatever way, drops a 测试连接 still running.
    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  signals:
    // The checked values, as saved; the dialog closes after this.
    void saved(const SettingsValues& values);

  private:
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
};

}  // namespace trevolin
