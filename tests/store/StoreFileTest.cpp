// What the store makes of what it finds in its file and of what the disk
// allows: keywords of an older file become text, a newer program's file is
// left alone, times out of all reason are brought into range, a clear that
// could not be written says so, and a full disk is called by its name.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "shares/VerdictLifetime.h"
#include "store/Schema.h"
#include "tests/store/StoreFixture.h"

namespace trevolin {
namespace {

using testing::StoreFolder;

std::string FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// A file as version 3 made it, by hand: keywords as code page 936 bytes,
// some of them the same text once decoded.
constexpr const char* kVersion3File =
    "CREATE TABLE history(keyword BLOB PRIMARY KEY, last_used_ms INTEGER NOT NULL, "
    "uses INTEGER NOT NULL);"
    "CREATE INDEX history_by_time ON history(last_used_ms);"
    "CREATE TABLE shares(detail_url BLOB PRIMARY KEY, link BLOB NOT NULL, "
    "open_link BLOB NOT NULL, code BLOB NOT NULL, cloud TEXT NOT NULL, "
    "resolved_at_ms INTEGER NOT NULL);"
    "CREATE TABLE verdicts(link BLOB PRIMARY KEY, verdict TEXT NOT NULL, why TEXT NOT NULL, "
    "checked_at_ms INTEGER NOT NULL, rule_fingerprint TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE settings(name TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "INSERT INTO history VALUES"
    "  (x'43d3efd1d4', 10, 3),"                 // C语言
    "  ('rust', 20, 1), (x'72757374', 30, 2),"  // one text as TEXT and as BLOB
    "  (x'ff', 40, 1), (x'41ff', 45, 2),"       // no code page 936
    "  (x'81', 50, 9223372036854775807);"
    "INSERT INTO shares VALUES(CAST('http://site/1.html' AS BLOB), "
    "CAST('https://pan.example/s/1' AS BLOB), CAST('https://pan.example/s/1?pwd=ab12' AS BLOB), "
    "CAST('ab12' AS BLOB), 'sample', 60);"
    "INSERT INTO verdicts VALUES(CAST('https://pan.example/s/1' AS BLOB), 'dead', 'gone', 70, "
    "'print');"
    "PRAGMA user_version = 3;";

TEST(StoreFileTest, KeywordsOfAVersion3FileBecomeTextAndNoneIsLost) {
    StoreFolder folder;
    ASSERT_EQ(mkdir(folder.Folder().c_str(), 0700), 0);
    {
        const SqliteDb old = folder.Look();
        const SqliteStatus made = Exec(old.get(), kVersion3File);
        ASSERT_TRUE(made.ok()) << made.message;
    }
    std::string notice;
    auto store = folder.Open(&notice);
    ASSERT_NE(store, nullptr) << notice;
    EXPECT_EQ(notice, "");

    const struct {
        std::string keyword;
        std::int64_t lastUsedMs;
        std::int64_t uses;
    } expected[] = {
        // Bytes that are no code page 936 read as U+FFFD; the rows alike merge.
        {"\uFFFD", 50, 1'000'000'001},
        {"A\uFFFD", 45, 2},
        {"rust", 30, 3},
        {"C语言", 10, 3},
    };
    const std::vector<HistoryEntry> history = store->History();
    ASSERT_EQ(history.size(), std::size(expected));
    for (std::size_t i = 0; i < history.size(); ++i) {
        SCOPED_TRACE(expected[i].keyword);
        EXPECT_EQ(history[i].keyword, expected[i].keyword);
        EXPECT_EQ(history[i].lastUsedMs, expected[i].lastUsedMs);
        EXPECT_EQ(history[i].uses, expected[i].uses);
    }
    // The other tables are as they were.
    EXPECT_EQ(store->ShareOf("http://site/1.html")->code, "ab12");
    EXPECT_EQ(store->VerdictOf("https://pan.example/s/1")->ruleFingerprint, "print");

    // The keyword a search records is the one the file holds.
    store->RecordSearch("C语言", 80);
    store->Flush();
    EXPECT_EQ(store->History()[0].keyword, "C语言");
    EXPECT_EQ(store->History()[0].uses, 4);
    const SqliteDb look = folder.Look();
    EXPECT_EQ(QueryInt(look.get(), "PRAGMA user_version"), kSchemaVersion);
    EXPECT_EQ(QueryInt(look.get(), "SELECT count(*) FROM history WHERE typeof(keyword) <> 'text'"),
              0);
}

TEST(StoreFileTest, AFileOfANewerProgramIsLeftAsItIsAndGivesNoStore) {
    StoreFolder folder;
    {
        auto store = folder.Open();
        ASSERT_NE(store, nullptr);
        store->RecordSearch("kept", 1);
    }
    {
        const SqliteDb look = folder.Look();
        ASSERT_TRUE(Exec(look.get(), "PRAGMA user_version = 99").ok());
    }
    const std::string before = FileBytes(folder.DbPath());
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        std::string notice;
        EXPECT_EQ(folder.Open(&notice), nullptr);
        EXPECT_NE(notice.find("newer"), std::string::npos) << notice;
        EXPECT_NE(notice.find("history and caches are off"), std::string::npos) << notice;
        EXPECT_EQ(notice.find('\n'), std::string::npos);
        EXPECT_EQ(FileBytes(folder.DbPath()), before);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Folder()), {}), 1)
        << "nothing moved aside, no journal left";
    EXPECT_EQ(folder.Keywords(), std::vector<std::string>{"kept"});
}

// What 设置 saved is read for a run without a window without making,
// upgrading or writing the file, also a newer program's.
TEST(StoreFileTest, SettingsAreReadWithoutTouchingTheFile) {
    StoreFolder folder;
    EXPECT_TRUE(ReadSettingsOnly(folder.DbPath()).empty());
    EXPECT_FALSE(std::filesystem::exists(folder.Folder())) << "nothing made for a read";
    {
        auto store = folder.Open();
        ASSERT_NE(store, nullptr);
        store->SetSetting("siteRoot", "http://127.0.0.1:9/");
        store->SetSetting("proxy", "127.0.0.1:10");
    }
    {
        const SqliteDb look = folder.Look();
        ASSERT_TRUE(Exec(look.get(), "PRAGMA user_version = 99").ok());
    }
    const std::string before = FileBytes(folder.DbPath());
    const std::map<std::string, std::string> kept = ReadSettingsOnly(folder.DbPath());
    EXPECT_EQ(kept, (std::map<std::string, std::string>{{"proxy", "127.0.0.1:10"},
                                                        {"siteRoot", "http://127.0.0.1:9/"}}));
    EXPECT_EQ(FileBytes(folder.DbPath()), before);
}

// Times a clock never showed come back within the years it can, so that no
// age worked out from them overflows.
TEST(StoreFileTest, TimesFromTheFileAreBroughtIntoRange) {
    const struct {
        std::int64_t inFile;
        std::int64_t read;
    } cases[] = {
        {INT64_MAX, kLatestTimeMs},
        {INT64_MIN, 0},
        {-1, 0},
        {kLatestTimeMs + 1, kLatestTimeMs},
        {1'700'000'000'000, 1'700'000'000'000},
    };
    const std::int64_t nowMs = 1'800'000'000'000;
    for (const auto& time : cases) {
        SCOPED_TRACE(time.inFile);
        StoreFolder folder;
        { ASSERT_NE(folder.Open(), nullptr); }
        {
            const SqliteDb look = folder.Look();
            SqliteStatement(look.get(), "INSERT INTO history VALUES('k', ?, 1)")
                .Bind(1, time.inFile)
                .Run();
            SqliteStatement(look.get(),
                            "INSERT INTO shares VALUES(x'64', x'6c', x'6c', x'', 'c', ?)")
                .Bind(1, time.inFile)
                .Run();
            SqliteStatement(look.get(), "INSERT INTO verdicts VALUES(x'6c', 'alive', '', ?, '')")
                .Bind(1, time.inFile)
                .Run();
        }
        auto store = folder.Open();
        ASSERT_NE(store, nullptr);
        const std::vector<HistoryEntry> history = store->History();
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(history[0].lastUsedMs, time.read);
        const std::optional<StoredShare> share = store->ShareOf("d");
        const std::optional<StoredVerdict> verdict = store->VerdictOf("l");
        ASSERT_TRUE(share && verdict);
        EXPECT_EQ(share->resolvedAtMs, time.read);
        EXPECT_EQ(verdict->checkedAtMs, time.read);
        // The sums their readers make; the sanitizer build checks them.
        EXPECT_EQ(IsFreshShare(share->resolvedAtMs, nowMs),
                  time.read <= nowMs && nowMs - time.read < kShareLifetime.count());
        (void)IsFreshVerdict(verdict->verdict, verdict->checkedAtMs, nowMs);
        EXPECT_GT(history[0].lastUsedMs + 1, history[0].lastUsedMs);
    }
}

// Another process holding the write lock past the busy timeout, as a
// second connection with BEGIN EXCLUSIVE does.
TEST(StoreFileTest, AClearTellsWhetherItWasCommitted) {
    StoreFolder folder;
    auto store = folder.Open();
    ASSERT_NE(store, nullptr);
    store->RecordSearch("one", 1);
    store->RecordSearch("two", 2);
    store->Flush();
    std::vector<std::string> complaints;
    store->SetComplaint([&complaints](const std::string& line) { complaints.push_back(line); });

    const struct {
        const char* name;
        bool locked;
    } cases[] = {{"locked by another process", true}, {"free", false}};
    for (const auto& clear : cases) {
        SCOPED_TRACE(clear.name);
        const SqliteDb other = folder.Look();
        if (clear.locked) {
            ASSERT_TRUE(Exec(other.get(), "BEGIN EXCLUSIVE").ok());
        }
        std::optional<SqliteStatus> outcome;
        store->ClearHistory([&outcome](const SqliteStatus& status) { outcome = status; });
        store->Flush();
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(outcome->ok(), !clear.locked) << outcome->message;
        EXPECT_EQ(outcome->Busy(), clear.locked);
        if (clear.locked) {
            ASSERT_TRUE(Exec(other.get(), "ROLLBACK").ok());
        }
        EXPECT_EQ(store->History().size(), clear.locked ? 2u : 0u);
    }
    EXPECT_EQ(complaints.size(), 1u);
}

// SQLite runs out of pages as it does out of disk when max_page_count is
// reached: the status names it.
TEST(StoreFileTest, AFullDatabaseIsCalledDiskFull) {
    StoreFolder folder;
    ASSERT_EQ(mkdir(folder.Folder().c_str(), 0700), 0);
    const SqliteDb db = folder.Look();
    ASSERT_TRUE(Exec(db.get(), "CREATE TABLE t(x BLOB); PRAGMA max_page_count = 4;").ok());
    SqliteStatus status;
    for (int i = 0; i < 100 && status.ok(); ++i) {
        status = Exec(db.get(), "INSERT INTO t VALUES(zeroblob(2000))");
    }
    EXPECT_TRUE(status.DiskFull());
    EXPECT_EQ(status.message, "disk full");
    SqliteStatement insert(db.get(), "INSERT INTO t VALUES(zeroblob(2000))");
    EXPECT_EQ(insert.Run().message, "disk full");
}

// A real full disk: a tiny tmpfs in a mount namespace of a child's own
// (root only; skipped elsewhere). The child answers with its exit status:
// 0 when everything said "disk full", 77 when it could not mount.
int InAFullTmpfs(const std::string& root, int (*run)(const std::string& folder)) {
    const pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", root.c_str(), "tmpfs", 0, "size=512k") != 0) {
            _exit(77);
        }
        _exit(run(root + "/trevolin"));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Takes every block that is left.
void Fill(const std::string& folder) {
    std::ofstream filler(folder + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) &&
           filler.flush()) {
    }
}

bool SaysDiskFull(const std::string& line) {
    if (line.find("disk full") != std::string::npos) return true;
    std::fprintf(stderr, "said: %s\n", line.c_str());
    return false;
}

TEST(StoreFileTest, AFullDiskIsCalledDiskFull) {
    const struct {
        const char* name;
        int (*run)(const std::string& folder);
    } cases[] = {
        {"a new store",
         [](const std::string& folder) {
             std::filesystem::create_directories(folder);
             Fill(folder);
             const Store::Opened opened = Store::Open(folder + "/trevolin.db");
             return opened.store == nullptr && SaysDiskFull(opened.notice) ? 0 : 1;
         }},
        {"a store made before",
         [](const std::string& folder) {
             { (void)Store::Open(folder + "/trevolin.db"); }
             Fill(folder);
             const Store::Opened opened = Store::Open(folder + "/trevolin.db");
             return opened.store == nullptr && SaysDiskFull(opened.notice) ? 0 : 1;
         }},
        {"a write while the store is open",
         [](const std::string& folder) {
             Store::Opened opened = Store::Open(folder + "/trevolin.db");
             if (!opened.store) return 2;
             std::string complaint;
             opened.store->SetComplaint(
                 [&complaint](const std::string& line) { complaint = line; });
             Fill(folder);
             for (int i = 0; i < 200; ++i) {
                 opened.store->SaveVerdict("https://pan.example/s/" + std::to_string(i),
                                           {Verdict::Alive, std::string(4000, 'w'), i, ""});
             }
             std::optional<SqliteStatus> outcome;
             opened.store->ClearHistory(
                 [&outcome](const SqliteStatus& status) { outcome = status; });
             opened.store->Flush();
             opened.store.reset();  // the complaint may come just after Flush
             return outcome && outcome->DiskFull() && SaysDiskFull(complaint) ? 0 : 1;
         }},
    };
    for (const auto& full : cases) {
        SCOPED_TRACE(full.name);
        StoreFolder folder;
        const int status = InAFullTmpfs(folder.Root(), full.run);
        if (status == 77) GTEST_SKIP() << "no tmpfs can be mounted here";
        EXPECT_EQ(status, 0);
    }
}

}  // namespace
}  // namespace trevolin
