// 清除搜索历史 empties the drop-down only once the store has cleared the
// history: while another process holds the store's file past the busy
// timeout, the note above the list says the history was not cleared and the
// drop-down keeps every entry, as the file does.

#include <QTemporaryDir>

#include "session/KeywordHistory.h"
#include "store/Store.h"
#include "tests/windows/AppTestSupport.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

std::string DbPath(const QTemporaryDir& dir) {
    return dir.filePath(QStringLiteral("trevolin/trevolin.db")).toStdString();
}

// Chooses 清除搜索历史 in the search box's menu.
void ChooseClear(const WindowUnderTest& ui) {
    emit ui.KeywordBox()->customContextMenuRequested(ui.KeywordBox()->rect().center());
    auto* menu = ui.KeywordBox()->findChild<QMenu*>(QStringLiteral("searchBoxMenu"));
    QVERIFY(menu != nullptr);
    QAction* clear = menu->findChild<QAction*>(QStringLiteral("clearHistory"));
    QVERIFY(clear != nullptr && clear->isEnabled());
    clear->trigger();
    menu->close();
}

// A second connection that holds the write lock, as another Trevolin
// writing would, until it is let go.
class LockHolder {
  public:
    explicit LockHolder(const std::string& path) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        db_.reset(db);
        locked_ = Exec(db, "BEGIN EXCLUSIVE").ok();
    }
    [[nodiscard]] bool Locked() const { return locked_; }
    void Release() { locked_ = locked_ && !Exec(db_.get(), "ROLLBACK").ok(); }

  private:
    SqliteDb db_;
    bool locked_ = false;
};

}  // namespace

class HistoryClearTest : public QObject {
    Q_OBJECT

  private slots:
    void aClearTheStoreCouldNotWriteKeepsTheDropDown();
};

void HistoryClearTest::aClearTheStoreCouldNotWriteKeepsTheDropDown() {
    site::SampleSite site;
    QTemporaryDir data;
    const std::shared_ptr<Store> store = Store::Open(DbPath(data)).store;
    QVERIFY(store != nullptr);
    store->SetComplaint([](const std::string&) {});
    WindowUnderTest ui(site.Root(), false, store);
    ui.SearchFor(Q("one"));
    ui.SearchFor(Q("two"));
    store->Flush();
    const QStringList both{Q("two"), Q("one")};

    LockHolder other(DbPath(data));
    QVERIFY(other.Locked());
    ChooseClear(ui);
    // Nothing is emptied before the store answers...
    QCOMPARE(ui.window->History().Keywords(), both);
    auto* note = ui.Results()->findChild<RowNote*>(Q("rowNote"));
    QVERIFY(note != nullptr);
    // ...and when it could not clear, after its busy timeout, the note says so.
    QTRY_VERIFY_WITH_TIMEOUT(note->isVisible(), 15000);
    QVERIFY2(note->text().startsWith(Q("搜索历史未能清除：")), qPrintable(note->text()));
    QCOMPARE(ui.window->History().Keywords(), both);
    other.Release();
    QCOMPARE(Store::Open(DbPath(data)).store->History().size(), std::size_t{2});

    // Cleared at last; what was searched while it was being written stays.
    ChooseClear(ui);
    ui.SearchFor(Q("three"));
    QTRY_COMPARE(ui.window->History().Keywords(), QStringList{Q("three")});
    store->Flush();
    const std::vector<HistoryEntry> kept = Store::Open(DbPath(data)).store->History();
    QCOMPARE(kept.size(), std::size_t{1});
    QCOMPARE(kept[0].keyword, std::string("three"));
}

QTEST_MAIN(HistoryClearTest)
#include "HistoryClearTest.moc"
