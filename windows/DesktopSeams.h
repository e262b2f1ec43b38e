#pragma once

// The two places where the client reaches past its windows: handing a link to
// the desktop, and a message box that waits for OK. Tests replace both.

#include <QString>
#include <functional>
#include <string>

#include "text/CodePage.h"
#include "text/Text.h"

namespace trevolin {

// Told why a link did not open. Called at most once, on the window thread,
// and only on a failure: at once, or when the desktop's answer arrives.
using OpenFailed = std::function<void(const QString& why)>;

class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    // Returns at once; never waits for the desktop.
    virtual void Open(const Text& link, OpenFailed failed) = 0;
};

// The note at a row (or over the list) whose link the desktop did not open.
[[nodiscard]] QString OpenFailedNote(const QString& why);

class Notifier {
public:
    virtual ~Notifier() = default;
    // Shows `text` with an OK button and the title "信息：", and returns once
    // the user has closed it.
    virtual void Show(const Text& text) = 0;
    // The same for a text code page 936 cannot hold, such as one that names
    // characters the site cannot receive.
    virtual void ShowUnicode(const std::u16string& text) { Show(Utf16ToCp936(text)); }
};

// Hands the exact text to the desktop's default handler (xdg-open), not
// through QUrl, which would lower-case "tencent://AddContact/". xdg-open runs
// in a session of its own, as a detached program would, and is never stopped
// by the client: it may run the browser and last as long as it does. A
// missing xdg-open, one that cannot start, and one that exits with an error
// or crashes within `reportWithinMs` are reported; a later end is the
// browser's own business.
class DesktopLinkOpener final : public LinkOpener {
public:
    static constexpr int kReportWithinMs = 10000;

    explicit DesktopLinkOpener(int reportWithinMs = kReportWithinMs)
        : reportWithinMs_(reportWithinMs) {}

    void Open(const Text& link, OpenFailed failed) override;

private:
    int reportWithinMs_;
};

// Why xdg-open's exit code means the link did not open.
[[nodiscard]] QString XdgOpenExitReason(int exitCode);

// An application-modal message box without an owner window.
class MessageBoxNotifier final : public Notifier {
public:
    void Show(const Text& text) override;
    void ShowUnicode(const std::u16string& text) override;
};

}  // namespace trevolin
