// The store's tables: history, shares, verdicts and settings, what is dropped
// as expired, the upgrade of an older file and two processes writing at once.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "store/Schema.h"
#include "tests/store/StoreFixture.h"

namespace trevolin {
namespace {

using testing::StoreFolder;
using testing::WriterChild;

// Copies the keywords out in the order History returned them, so each comparison checks the order
// as well as the content.
std::vector<std::string> KeywordsOf(const std::vector<HistoryEntry>& history) {
    std::vector<std::string> keywords;
    for (const HistoryEntry& entry : history) keywords.push_back(entry.keyword);
    return keywords;
}

TEST(StoreTest, NewStoreIsPrivateAndJournalled) {
    StoreFolder folder;
    std::string notice;
    const auto store = folder.Open(&notice);
    ASSERT_NE(store, nullptr) << notice;
    EXPECT_EQ(notice, "");
    store->RecordSearch("C语言", 1);
    store->Flush();

    struct stat info {};
    ASSERT_EQ(stat(folder.Folder().c_str(), &info), 0);
    // Masking st_mode with 07777 drops the file-type bits but keeps setuid, setgid and sticky, so
    // 0700 also rules those out.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    // The search was recorded and flushed first because this loop requires all three files,
    // database, -wal and -shm, to be on disk.
    for (const std::string suffix : {"", "-wal", "-shm"}) {
        ASSERT_EQ(stat((folder.DbPath() + suffix).c_str(), &info), 0) << suffix;
        EXPECT_EQ(info.st_mode & 07777, 0600u) << suffix;
    }
    const SqliteDb look = folder.Look();
    // user_version holds the schema version the store writes; a new file is at kSchemaVersion, the
    // same value the upgrade test expects once an older file is opened.
    EXPECT_EQ(QueryInt(look.get(), "PRAGMA user_version"), kSchemaVersion);
    SqliteStatement mode(look.get(), "PRAGMA journal_mode");
    ASSERT_TRUE(mode.Step());
    EXPECT_EQ(mode.Bytes(0), "wal");
    // Any SQLite tool reads the keyword as the text it is.
    SqliteStatement keyword(look.get(), "SELECT keyword, typeof(keyword) FROM history");
    ASSERT_TRUE(keyword.Step());
    EXPECT_EQ(keyword.Bytes(0), "C语言");
    EXPECT_EQ(keyword.Bytes(1), "text");
}

TEST(StoreTest, HistoryIsMostRecentFirstWithUseCountsAndKeepsEveryCharacter) {
    StoreFolder folder;
    auto store = folder.Open();
    ASSERT_NE(store, nullptr);
    const std::string odd = "丂 \x01ü𝄞";  // a control character, and beyond the 16-bit range
    store->RecordSearch("old", 100);
    store->RecordSearch(odd, 200);
    store->RecordSearch("new", 300);
    store->RecordSearch("old", 400);  // used again: first now, counted twice
    store->Flush();

    const std::vector<HistoryEntry> history = store->History();
    // Ordered by last use: old at 400, new at 300, the odd keyword at 200. The second RecordSearch
    // of "old" moved its time from 100 to 400 and raised its count to 2 instead of adding a row.
    EXPECT_EQ(KeywordsOf(history), (std::vector<std::string>{"old", "new", odd}));
    EXPECT_EQ(history[0].uses, 2);
    EXPECT_EQ(history[0].lastUsedMs, 400);
    EXPECT_EQ(history[2].uses, 1);

    // Each removal is flushed before History is read, as every write this test checks is.
    store->ForgetKeyword("new");
    store->Flush();
    EXPECT_EQ(KeywordsOf(store->History()), (std::vector<std::string>{"old", odd}));
    store->ClearHistory();
    store->Flush();
    EXPECT_TRUE(store->History().empty());
}

TEST(StoreTest, HistoryDropsTheOldestPastItsLimit) {
    StoreFolder folder;
    auto store = folder.Open();
    ASSERT_NE(store, nullptr);
    // The time equals the index, so k0 is the oldest. With kHistoryLimit + 3 recorded, k0, k1 and
    // k2 are dropped; for a limit of 100, k102 comes first and k3 last.
    for (int i = 0; i < kHistoryLimit + 3; ++i) store->RecordSearch("k" + std::to_string(i), i);
    store->Flush();
    const std::vector<HistoryEntry> history = store->History();
    ASSERT_EQ(history.size(), static_cast<std::size_t>(kHistoryLimit));
    EXPECT_EQ(history.front().keyword, "k" + std::to_string(kHistoryLimit + 2));
    EXPECT_EQ(history.back().keyword, "k3");
    // Keywords reads the file with no limit, so this shows the three oldest rows are deleted from
    // the file, not only left out by History.
    EXPECT_EQ(folder.Keywords().size(), static_cast<std::size_t>(kHistoryLimit));
}

// The store keeps what it is given, however old: how long each kind stands
// is the share checker's to say (tests/shares).
TEST(StoreTest, VerdictsComeBackAsTheyWereKeptWhateverTheirAge) {
    StoreFolder folder;
    auto store = folder.Open();
    ASSERT_NE(store, nullptr);
    // The value only has to come back unchanged and differ from at + 1, which marks the replacing
    // verdict.
    const std::int64_t at = 1'700'000'000'000;
    for (const Verdict verdict : kEveryVerdict) {
        store->SaveVerdict(std::string("https://pan.example/s/") + VerdictId(verdict),
                           {verdict, std::string("why ") + VerdictId(verdict), at,
                            std::string("rule ") + VerdictId(verdict)});
    }
    // Saved after the loop on the Alive entry's link with every field changed, so the loop below
    // sees each of the four fields replaced.
    store->SaveVerdict("https://pan.example/s/alive",
                       {Verdict::Dead, "checked again", at + 1, "another rule"});
    store->Flush();
    for (const Verdict verdict : kEveryVerdict) {
        SCOPED_TRACE(VerdictId(verdict));
        const std::optional<StoredVerdict> kept =
            store->VerdictOf(std::string("https://pan.example/s/") + VerdictId(verdict));
        ASSERT_TRUE(kept.has_value());
        if (verdict == Verdict::Alive) {
            // A later verdict on the same link replaces the earlier one.
            EXPECT_EQ(kept->verdict, Verdict::Dead);
            EXPECT_EQ(kept->why, "checked again");
            EXPECT_EQ(kept->checkedAtMs, at + 1);
            EXPECT_EQ(kept->ruleFingerprint, "another rule");
            continue;
        }
        EXPECT_EQ(kept->verdict, verdict);
        EXPECT_EQ(kept->why, std::string("why ") + VerdictId(verdict));
        EXPECT_EQ(kept->checkedAtMs, at);
        EXPECT_EQ(kept->ruleFingerprint, std::string("rule ") + VerdictId(verdict));
    }
    // A link never saved yields no value at all rather than a default verdict.
    EXPECT_FALSE(store->VerdictOf("https://pan.example/s/other").has_value());
}

TEST(StoreTest, SharesAreKeyedByTheWholeUrl) {
    StoreFolder folder;
    auto store = folder.Open();
    ASSERT_NE(store, nullptr);
    const std::int64_t at = 1'700'000'000'000;
    // The two URLs differ only in port, so ShareOf(siteB) being empty shows the key is the whole
    // URL and not just its path.
    const Text siteA = "http://127.0.0.1:8001/ziyuan/1.html";
    const Text siteB = "http://127.0.0.1:8002/ziyuan/1.html";
    store->SaveShare(siteA, {"https://pan.example/s/1", "https://pan.example/s/1?pwd=ab12", "ab12",
                             "example", at});
    store->Flush();

    const std::optional<StoredShare> share = store->ShareOf(siteA);
    ASSERT_TRUE(share.has_value());
    EXPECT_EQ(share->link, "https://pan.example/s/1");
    EXPECT_EQ(share->openLink, "https://pan.example/s/1?pwd=ab12");
    EXPECT_EQ(share->code, "ab12");
    EXPECT_EQ(share->cloud, "example");
    EXPECT_EQ(share->resolvedAtMs, at);
    EXPECT_FALSE(store->ShareOf(siteB).has_value());
}

// DropExpired removes what was learnt at or before each cut-off it is given
// and nothing else; a kind it is given no cut-off for stays.
TEST(StoreTest, DropExpiredKeepsWhatIsNewerThanItsCutoff) {
    StoreFolder folder;
    auto store = folder.Open();
    ASSERT_NE(store, nullptr);
    // Each cut-off drops rows at or before it: the share at `at` goes and the one at at + 1 stays;
    // Alive is cut at at + 100, so alive-old (at + 100) goes and alive-new (at + 101) stays; Dead
    // likewise at at + 50.
    const std::int64_t at = 1'000'000;
    store->SaveShare("http://site/old", {"https://pan.example/s/o", "", "", "example", at});
    store->SaveShare("http://site/new", {"https://pan.example/s/n", "", "", "example", at + 1});
    store->SaveVerdict("alive-old", {Verdict::Alive, "", at + 100});
    store->SaveVerdict("alive-new", {Verdict::Alive, "", at + 101});
    store->SaveVerdict("dead-old", {Verdict::Dead, "", at + 50});
    store->SaveVerdict("dead-new", {Verdict::Dead, "", at + 51});
    // Unknown gets no cut-off below, so this row stays even though its time is 0.
    store->SaveVerdict("unknown-old", {Verdict::Unknown, "", 0});
    store->DropExpired({at, {{Verdict::Alive, at + 100}, {Verdict::Dead, at + 50}}});
    store->Flush();

    EXPECT_FALSE(store->ShareOf("http://site/old").has_value());
    EXPECT_TRUE(store->ShareOf("http://site/new").has_value());
    const struct {
        const char* link;
        bool kept;
    } verdicts[] = {{"alive-old", false},
                    {"alive-new", true},
                    {"dead-old", false},
                    {"dead-new", true},
                    {"unknown-old", true}};
    for (const auto& verdict : verdicts) {
        EXPECT_EQ(store->VerdictOf(verdict.link).has_value(), verdict.kept) << verdict.link;
    }
}

TEST(StoreTest, SettingsAndEverythingElseSurviveReopening) {
    StoreFolder folder;
    {
        auto store = folder.Open();
        ASSERT_NE(store, nullptr);
        store->SetSetting("hideDead", "1");
        store->RecordSearch("kept", 5);  // not flushed: closing writes it
    }
    // The first store was destroyed at the closing brace, which wrote its unflushed search; this
    // second open of the same folder must see it and the setting.
    auto store = folder.Open();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->Setting("hideDead"), "1");
    // A name never set yields nullopt, not an empty string.
    EXPECT_EQ(store->Setting("absent"), std::nullopt);
    EXPECT_EQ(KeywordsOf(store->History()), std::vector<std::string>{"kept"});
}

// A file of each earlier version, made as that version made it, keeps its
// history, shares and settings. Its verdicts are kept without a rule's print,
// so no rule of today takes them.
TEST(StoreTest, AnOlderFileIsUpgradedKeepingWhatItHolds) {
    // Version 1 holds only history, keyed by BLOB. The rows were last used at 10 and 20, so after
    // the upgrade "rust" (20) comes first and the other row keeps its 3 uses.
    const std::string history =
        "CREATE TABLE history(keyword BLOB PRIMARY KEY, last_used_ms INTEGER NOT NULL, "
        "uses INTEGER NOT NULL);"
        "INSERT INTO history VALUES(x'43d3efd1d4', 10, 3), ('rust', 20, 1);";
    // Version 2 adds shares, settings and a verdicts table with no rule-print column; after the
    // upgrade that verdict must read back with an empty ruleFingerprint.
    const std::string sharesAndVerdicts =
        "CREATE INDEX history_by_time ON history(last_used_ms);"
        "CREATE TABLE shares(detail_url BLOB PRIMARY KEY, link BLOB NOT NULL, "
        "open_link BLOB NOT NULL, code BLOB NOT NULL, cloud TEXT NOT NULL, "
        "resolved_at_ms INTEGER NOT NULL);"
        "CREATE TABLE verdicts(link BLOB PRIMARY KEY, verdict TEXT NOT NULL, why TEXT NOT NULL, "
        "checked_at_ms INTEGER NOT NULL);"
        "CREATE TABLE settings(name TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "INSERT INTO shares VALUES(CAST('http://site/1.html' AS BLOB), "
        "CAST('https://pan.example/s/1' AS BLOB), "
        "CAST('https://pan.example/s/1?pwd=ab12' AS BLOB), CAST('ab12' AS BLOB), 'sample', 40);"
        "INSERT INTO verdicts VALUES(CAST('https://pan.example/s/1?pwd=ab12' AS BLOB), 'alive', "
        "'seen', 50);"
        "INSERT INTO settings VALUES('hideDead', '1');";
    const struct {
        int version;
        std::string tables;
    } files[] = {
        {1, history + "PRAGMA user_version = 1;"},
        {2, history + sharesAndVerdicts + "PRAGMA user_version = 2;"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE("version " + std::to_string(file.version));
        StoreFolder folder;
        // The folder is made by hand because Look opens the file directly and SQLite does not
        // create missing parent directories; Store::Open then finds an existing file.
        ASSERT_EQ(mkdir(folder.Folder().c_str(), 0700), 0);
        {
            // Scoped so the test's connection is closed before Store::Open reads the older file.
            const SqliteDb old = folder.Look();
            ASSERT_TRUE(Exec(old.get(), file.tables.c_str()).ok());
        }
        std::string notice;
        auto store = folder.Open(&notice);
        ASSERT_NE(store, nullptr) << notice;
        // An empty notice means the upgrade went through without anything to report.
        EXPECT_EQ(notice, "");
        const std::vector<HistoryEntry> kept = store->History();
        EXPECT_EQ(KeywordsOf(kept), (std::vector<std::string>{"rust", "C语言"}));
        EXPECT_EQ(kept[1].uses, 3);
        if (file.version == 2) {
            const std::optional<StoredShare> share = store->ShareOf("http://site/1.html");
            ASSERT_TRUE(share.has_value());
            EXPECT_EQ(share->openLink, "https://pan.example/s/1?pwd=ab12");
            EXPECT_EQ(share->cloud, "sample");
            EXPECT_EQ(store->Setting("hideDead"), "1");
            const std::optional<StoredVerdict> verdict =
                store->VerdictOf("https://pan.example/s/1?pwd=ab12");
            ASSERT_TRUE(verdict.has_value());
            EXPECT_EQ(verdict->verdict, Verdict::Alive);
            EXPECT_EQ(verdict->checkedAtMs, 50);
            EXPECT_EQ(verdict->ruleFingerprint, "");
        }
        // The upgraded file takes every kind of write.
        store->SaveVerdict("https://pan.example/s/2", {Verdict::Dead, "gone", 30, "rule"});
        store->SetSetting("autoCheck", "0");
        store->Flush();
        // The new verdict keeps its rule print, showing the upgraded verdicts table stores that
        // field.
        EXPECT_EQ(store->VerdictOf("https://pan.example/s/2")->ruleFingerprint, "rule");
        EXPECT_EQ(store->Setting("autoCheck"), "0");
        const SqliteDb look = folder.Look();
        EXPECT_EQ(QueryInt(look.get(), "PRAGMA user_version"), kSchemaVersion);
    }
}

TEST(StoreTest, TwoProcessesWritingAtOnceLoseNothing) {
    StoreFolder folder;
    { ASSERT_NE(folder.Open(), nullptr); }  // both start from a made store
    constexpr int kEach = 150;
    WriterChild first(folder.DbPath(), "a", kEach);
    WriterChild second(folder.DbPath(), "b", kEach);
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(second.Started());
    // This process writes too, while the two children do.
    {
        auto store = folder.Open();
        ASSERT_NE(store, nullptr);
        for (int i = 0; i < kEach; ++i) store->RecordSearch("c-" + std::to_string(i), i);
    }
    // Each child ends by itself after kEach keywords; status 0 means it opened the store and
    // finished its loop, since it returns 1 when the open fails.
    const int firstStatus = first.Wait();
    const int secondStatus = second.Wait();
    ASSERT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0);
    ASSERT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0);

    std::vector<std::string> expected;
    for (const char* prefix : {"a", "b", "c"}) {
        for (int i = 0; i < kEach; ++i) expected.push_back(prefix + ("-" + std::to_string(i)));
    }
    // std::sort on strings and the ORDER BY in Keywords both order lexicographically, so "a-10"
    // precedes "a-2" in both lists.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder.Keywords(), expected);
    // integrity_check gives a single row "ok" for a sound file; otherwise this returns the first
    // row it reports, or the statement's error message.
    EXPECT_EQ(folder.IntegrityCheck(), "ok");
}

}  // namespace
}  // namespace trevolin
