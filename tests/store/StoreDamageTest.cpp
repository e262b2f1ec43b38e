// What no way of killing the program or damaging its file may do: lose more
// than the last write, or keep the client from starting.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "tests/store/StoreFixture.h"

namespace trevolin {
namespace {

using testing::StoreFolder;
using testing::WriterChild;

// Names of the moved-aside copies in the store folder, sorted so the tests can index them.
std::vector<std::string> BrokenFiles(const StoreFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Folder())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("trevolin.db.broken-")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A store of several pages, closed, with some of its pages overwritten.
void WriteDamagedStore(const StoreFolder& folder) {
    {
        // The inner scope closes the store, so the raw write below happens with no connection
        // open.
        auto store = folder.Open();
        ASSERT_NE(store, nullptr);
        // 400 verdicts of 300 bytes each make about 120000 bytes, so the file reaches well past
        // the bytes overwritten below.
        for (int i = 0; i < 400; ++i) {
            store->SaveVerdict("https://pan.example/s/" + std::to_string(i),
                               {Verdict::Alive, std::string(300, 'w'), i});
        }
    }
    std::fstream file(folder.DbPath(), std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file.good());
    // Bytes 12288 through 24575 become 0xab; the first 12288 bytes stay as the store wrote them.
    file.seekp(3 * 4096);
    const std::string garbage(3 * 4096, '\xab');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

// A store holding a keyword, closed, its version then set by hand.
void SetVersion(const StoreFolder& folder, std::int64_t version) {
    {
        auto store = folder.Open();
        ASSERT_NE(store, nullptr);
        store->RecordSearch("before", 1);
    }
    // The version is set through a separate plain connection, after the store is closed.
    const SqliteDb look = folder.Look();
    ASSERT_TRUE(
        Exec(look.get(), ("PRAGMA user_version = " + std::to_string(version)).c_str()).ok());
}

TEST(StoreDamageTest, ADamagedFileIsMovedAsideAndAFreshStoreMade) {
    // Each case leaves a file the store must not use as it is.
    const struct {
        const char* name;
        void (*damage)(const StoreFolder&);
    } cases[] = {
        {"not a database",
         [](const StoreFolder& folder) {
             std::filesystem::create_directories(folder.Folder());
             std::ofstream(folder.DbPath()) << std::string(8192, 'x');
         }},
        {"pages overwritten", WriteDamagedStore},
        // Damage can make the header read as a newer program's version.
        {"pages overwritten, a newer version",
         [](const StoreFolder& folder) {
             WriteDamagedStore(folder);
             const SqliteDb look = folder.Look();
             // The version is set after the damage, so the store meets a newer version on a
             // damaged file and must still move it aside rather than leave it alone.
             ASSERT_TRUE(Exec(look.get(), "PRAGMA user_version = 99").ok());
         }},
        // A version no Trevolin writes says nothing of what the tables hold.
        {"version -1", [](const StoreFolder& folder) { SetVersion(folder, -1); }},
        {"the lowest version", [](const StoreFolder& folder) { SetVersion(folder, INT32_MIN); }},
        {"a stray journal beside text",
         [](const StoreFolder& folder) {
             std::filesystem::create_directories(folder.Folder());
             std::ofstream(folder.DbPath()) << "hello, this is not SQLite\n";
             std::ofstream(folder.DbPath() + "-wal") << std::string(100, 'j');
         }},
    };
    for (const auto& damaged : cases) {
        SCOPED_TRACE(damaged.name);
        StoreFolder folder;
        damaged.damage(folder);
        // The damaged bytes are read before opening, so they can be compared with the moved-aside
        // copy.
        std::string before;
        {
            std::ifstream file(folder.DbPath(), std::ios::binary);
            before.assign(std::istreambuf_iterator<char>(file), {});
        }

        std::string notice;
        auto store = folder.Open(&notice);
        ASSERT_NE(store, nullptr) << notice;
        const std::vector<std::string> broken = BrokenFiles(folder);
        ASSERT_EQ(broken.size(), 1u);
        // Only the length is checked: the name ends in a date and a time of 8 and 6 digits, whose
        // values depend on the clock.
        EXPECT_TRUE(broken[0].size() == std::string("trevolin.db.broken-YYYYMMDD-HHMMSS").size())
            << broken[0];
        EXPECT_NE(notice.find(broken[0]), std::string::npos) << notice;
        // The notice must be a single line and name the copy.
        EXPECT_EQ(std::count(notice.begin(), notice.end(), '\n'), 0);
        std::string kept;
        {
            std::ifstream file(folder.Folder() + "/" + broken[0], std::ios::binary);
            kept.assign(std::istreambuf_iterator<char>(file), {});
        }
        EXPECT_EQ(kept, before) << "the damaged file is kept as it was";

        // The fresh store must work: one search recorded and flushed is the whole history, and the
        // new file passes an integrity check.
        store->RecordSearch("after", 1);
        store->Flush();
        ASSERT_EQ(store->History().size(), 1u);
        EXPECT_EQ(store->History()[0].keyword, "after");
        EXPECT_EQ(folder.IntegrityCheck(), "ok");
    }
}

// Opens the store where it cannot be written; 0 when that gave no store and
// one line saying so, 1 otherwise.
int OpenUnwritable(const std::string& path) {
    // Returns 0 only when both hold: no store, and a single-line notice that names the path.
    Store::Opened opened = Store::Open(path);
    const bool oneLine = !opened.notice.empty() && opened.notice.find('\n') == std::string::npos &&
                         opened.notice.find(path) != std::string::npos;
    return opened.store == nullptr && oneLine ? 0 : 1;
}

// Root writes anywhere: a child that has become nobody tries instead.
int OpenUnwritableAsSomeoneElse(const std::string& path) {
    // Not root: folder permissions already apply to this process, so it opens directly.
    if (geteuid() != 0) return OpenUnwritable(path);
    const pid_t child = fork();
    if (child == 0) {
        // The group is dropped before the user, since after setuid the group could no longer
        // change. Exit 2 means the drop failed; 3, below, means the child did not exit normally.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        _exit(OpenUnwritable(path));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

TEST(StoreDamageTest, AFolderThatCannotBeWrittenGivesNoStoreAndOneLine) {
    {
        SCOPED_TRACE("read-only folder");
        StoreFolder folder;
        // The root stays traversable, so the other user can reach the read-only folder beneath it.
        ASSERT_EQ(chmod(folder.Root().c_str(), 0755), 0);
        ASSERT_EQ(mkdir(folder.Folder().c_str(), 0555), 0);
        EXPECT_EQ(OpenUnwritableAsSomeoneElse(folder.DbPath()), 0);
    }
    {
        SCOPED_TRACE("read-only folder holding a store");
        StoreFolder folder;
        ASSERT_EQ(chmod(folder.Root().c_str(), 0755), 0);
        { ASSERT_NE(folder.Open(), nullptr); }
        ASSERT_EQ(chmod(folder.Folder().c_str(), 0555), 0);
        EXPECT_EQ(OpenUnwritableAsSomeoneElse(folder.DbPath()), 0);
    }
    {
        SCOPED_TRACE("a file where the folder should be");
        StoreFolder folder;
        // A regular file takes the folder's name, so creating the folder fails for any user and no
        // change of user is needed.
        std::ofstream(folder.Folder()) << "in the way";
        EXPECT_EQ(OpenUnwritable(folder.DbPath()), 0);
    }
}

TEST(StoreDamageTest, AKillDuringWritesLosesNothingCommitted) {
    // The seed goes into the trace so a failing run can be repeated.
    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    StoreFolder folder;
    { ASSERT_NE(folder.Open(), nullptr); }
    std::set<std::string> committed;
    for (int round = 0; round < 8; ++round) {
        const std::string prefix = "r" + std::to_string(round);
        WriterChild child(folder.DbPath(), prefix, 0);
        ASSERT_TRUE(child.Started());
        // Killed after a random number of commits, a random moment into the next.
        const long commits = std::uniform_int_distribution<long>(1, 40)(random);
        for (long number = child.NextCommitted(); number >= 0; number = child.NextCommitted()) {
            committed.insert(prefix + "-" + std::to_string(number));
            if (number + 1 >= commits) break;
        }
        // A pause of 0 to 3000 microseconds lands the kill at a random point after the last
        // recorded commit.
        usleep(std::uniform_int_distribution<unsigned>(0, 3000)(random));
        child.Kill();
        child.Wait();

        std::string notice;
        auto store = folder.Open(&notice);
        ASSERT_NE(store, nullptr) << notice;
        // After a kill the store opens with no notice, so nothing was taken as damaged.
        EXPECT_EQ(notice, "");
        EXPECT_EQ(folder.IntegrityCheck(), "ok");
        const std::vector<std::string> keywords = folder.Keywords();
        // binary_search relies on Keywords returning a sorted list. Each keyword seen committed
        // before any kill must still be there.
        for (const std::string& keyword : committed) {
            EXPECT_TRUE(std::binary_search(keywords.begin(), keywords.end(), keyword)) << keyword;
        }
    }
    // Across all eight kills, no file was moved aside.
    EXPECT_TRUE(BrokenFiles(folder).empty());
}

}  // namespace
}  // namespace trevolin
