#pragma once

// What the window tests share: recorders in place of the desktop seams, a
// SearchWindow pointed at a loopback site, and small helpers to drive it.

#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "session/QtText.h"
#include "site/SampleSite.h"
#include "text/CodePage.h"
#include "windows/DesktopSeams.h"
#include "windows/MemberWindow.h"
#include "windows/MonotonicClock.h"
#include "windows/ReportList.h"
#include "windows/RowNote.h"
#include "windows/SearchWindow.h"

namespace trevolin::testing {

// Records every link; with a `failure`, says the desktop did not open it,
// at once or, with `failLater`, from the event loop as xdg-open's exit would.
class RecordingOpener final : public LinkOpener {
  public:
    void Open(const Text& link, OpenFailed failed) override {
        opened.push_back(link);
        if (failure.isEmpty() || !failed) return;
        if (failLater) {
            QTimer::singleShot(50, [failed, why = failure] { failed(why); });
        } else {
            failed(failure);
        }
    }
    std::vector<Text> opened;
    QString failure;
    bool failLater = false;
};

// Stands in for the modal box: records the text, as if OK were pressed at
// once; `whileShown` runs where the box would wait for the user.
class RecordingNotifier final : public Notifier {
  public:
    void Show(const Text& text) override {
        shown.push_back(text);
        if (whileShown) whileShown();
    }
    std::function<void()> whileShown;
    void ShowUnicode(const std::u16string& text) override { shownUnicode.push_back(text); }
    std::vector<Text> shown;
    std::vector<std::u16string> shownUnicode;
};

// A clock the test moves by hand, for the pauses a window measures.
class ManualClock {
  public:
    [[nodiscard]] MonotonicClock Reader() const {
        return [now = now_] { return *now; };
    }
    void Advance(qint64 ms) { *now_ += ms; }

  private:
    std::shared_ptr<qint64> now_ = std::make_shared<qint64>(1'000'000);
};

inline const Text kAccount1 = "1234567890";
inline const Text kAccount2 = "2345678901";
inline const Text kGroupLink = "https://qm.qq.com/cgi-bin/qm/qr?k=group";

struct WindowUnderTest {
    RecordingOpener opener;
    RecordingNotifier notifier;
    std::unique_ptr<SearchWindow> window;

    // Rows are resolved and checked in the background only when `autoCheck`
    // says so, so that tests of what one click does count its requests alone.
    // With a `store`, the window keeps its history, shares and switches there.
    explicit WindowUnderTest(const std::string& siteRoot, bool autoCheck = false,
                             std::shared_ptr<Store> store = {}) {
        window = std::make_unique<SearchWindow>(SearchWindowSetup{siteRoot,
                                                                  kAccount1,
                                                                  kAccount2,
                                                                  kGroupLink,
                                                                  &opener,
                                                                  &notifier,
                                                                  {},
                                                                  autoCheck,
                                                                  std::move(store)});
        window->show();
    }

    // A window made from `setup`, with this object's opener and notifier.
    explicit WindowUnderTest(SearchWindowSetup setup) {
        setup.opener = &opener;
        setup.notifier = &notifier;
        window = std::make_unique<SearchWindow>(std::move(setup));
        window->show();
    }

    template <class T>
    T* Find(const char* name) const {
        return window->findChild<T*>(QString::fromUtf8(name));
    }
    QLineEdit* KeywordBox() const { return Find<QLineEdit>("搜索框"); }
    QLineEdit* PageBox() const { return Find<QLineEdit>("页数_编辑框"); }
    QLabel* CountLabel() const { return Find<QLabel>("资源数"); }
    QLabel* PageLabel() const { return Find<QLabel>("标签3"); }
    ReportList* Results() const { return window->Results(); }

    void Click(const char* button) const {
        QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton);
    }
    void SearchFor(const QString& keyword) const {
        KeywordBox()->setText(keyword);
        Click("全网搜索");
    }
    void ClickRow(int row) const {
        ReportList* list = Results();
        const QRect cell = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    }
};

inline QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Makes the window the active one, as a user's click on it would.
inline void Activate(const WindowUnderTest& ui) {
    ui.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(ui.window.get()));
}

// How many requests the site has had for targets starting with `prefix`.
inline int CountTargets(const site::SampleSite& site, const std::string& prefix) {
    int count = 0;
    for (const std::string& target : site.RequestedTargets()) count += target.rfind(prefix, 0) == 0;
    return count;
}

// Searches and waits until the rows are listed and the load is over.
inline void SearchAndWait(const WindowUnderTest& ui, const QString& keyword, int rows) {
    ui.SearchFor(keyword);
    QTRY_COMPARE(ui.Results()->RowCount(), rows);
    QTRY_COMPARE(ui.window->cursor().shape(), Qt::ArrowCursor);
}

// The share link the sample site gives the detail page of `row`.
inline std::string ShareLinkOfRow(const WindowUnderTest& ui, const std::string& root, int row) {
    const std::string detail = ToText(ui.Results()->CellText(row, 2));
    return root + "s/" + detail.substr(5, detail.find('.') - 5);
}

inline QMenu* ResultMenu(const WindowUnderTest& ui) { return ui.Find<QMenu>("resultMenu"); }

// Right-clicks the row shown at `viewRow`, which opens its context menu.
inline void RightClickRow(const WindowUnderTest& ui, int viewRow) {
    ReportList* list = ui.Results();
    const QPoint at = list->visualRect(list->model()->index(viewRow, 1)).center();
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list->viewport(), &menu);
    QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, at);
}

inline void Trigger(const WindowUnderTest& ui, const char* action) {
    QVERIFY(ResultMenu(ui)->isVisible());
    auto* item = ui.window->findChild<QAction*>(QString::fromUtf8(action));
    QVERIFY2(item != nullptr, action);
    item->trigger();
    ResultMenu(ui)->hide();
}

inline RowNote* Note(const WindowUnderTest& ui) {
    return ui.Results()->findChild<RowNote*>(QStringLiteral("rowNote"));
}

}  // namespace trevolin::testing
