/*
 * Opens a per-user SQLite store and keeps it for the run. Opening makes the folder and file with
 * owner-only modes, checks the store version and integrity, switches to WAL, migrates, and then
 * opens a second, read-only connection. A damaged file is renamed aside with its journals and a
 * fresh one is made; a newer program's file gives no store. Reads use the reader connection under
 * readMutex_, while each write is a closure queued under queueMutex_ and run by WriteLoop on the
 * writer connection, one transaction per batch. The queued_ and committed_ counters let Flush
 * wait, and the destructor drains the queue before joining.
 */
#include "store/Store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "store/Schema.h"

namespace trevolin {
namespace {

// Set on both connections by Connect: a lock held by another process is waited on for up to five
// seconds before a statement reports busy.
constexpr int kBusyTimeoutMs = 5000;

// Must be called before any other call can change errno.
std::string ErrnoText() { return std::strerror(errno); }

// A time from the file is brought into the years a clock can show before
// anything adds to it or takes it from another.
std::int64_t SaneTime(std::int64_t ms) { return std::clamp<std::int64_t>(ms, 0, kLatestTimeMs); }

// Makes every missing folder on the way, each 0700; the last one is made
// 0700 even when it was there.
bool MakeFolder(const std::string& folder, std::string& why) {
    // The search starts at 1 so a leading '/' does not give an empty first part. For "/a/b" it
    // makes "/a", then "/a/b", since substr with npos takes the whole string.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        // An existing part is accepted as it is; only the last one is checked to be a folder.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            why = part + ": " + ErrnoText();
            return false;
        }
        if (slash == std::string::npos) break;
    }
    struct stat info {};
    // Reached even when every part already existed, so a file standing at the folder's path is
    // caught here.
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        why = folder + ": not a folder";
        return false;
    }
    // The result is ignored, so an existing folder owned by someone else still passes.
    if ((info.st_mode & 07777) != 0700) (void)::chmod(folder.c_str(), 0700);
    return true;
}

// SQLite would make the file readable by all; it is made first, 0600, and
// SQLite gives its journal files the same mode.
bool MakeFile(const std::string& path, std::string& why) {
    // O_NOFOLLOW refuses a symbolic link as the file itself. Without O_EXCL an existing store is
    // opened and kept, and only its mode is narrowed.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        why = ErrnoText();
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && (info.st_mode & 07777) != 0600) (void)::fchmod(fd, 0600);
    ::close(fd);
    return true;
}

// Keeps the handle with its status, so the handle is still owned and closed when opening failed.
struct Connection {
    SqliteDb db;
    SqliteStatus status;
};

Connection Connect(const std::string& path) {
    sqlite3* db = nullptr;
    // No SQLITE_OPEN_CREATE: the file must already exist, which MakeFile ensures with the right
    // mode.
    const int code = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    Connection connection{SqliteDb(db), StatusOf(db, code)};
    if (connection.status.ok()) {
        // Extended codes make the statuses carry the detailed reason, not just the primary code.
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
    }
    return connection;
}

SqliteStatus UseWal(sqlite3* db) {
    SqliteStatement statement(db, "PRAGMA journal_mode = WAL");
    if (!statement.Step()) return statement.Status();
    if (statement.Bytes(0) != "wal") return {SQLITE_CANTOPEN, "the WAL journal cannot be used"};
    statement.Run();
    // In WAL mode NORMAL loses nothing committed when the process dies; only
    // a power cut may take the last transactions.
    return Exec(db, "PRAGMA synchronous = NORMAL");
}

// Only the first row is read; anything but "ok" becomes the message of a SQLITE_CORRUPT status.
SqliteStatus CheckIntegrity(sqlite3* db) {
    SqliteStatement statement(db, "PRAGMA quick_check");
    if (!statement.Step()) return statement.Status();
    const std::string verdict = statement.Bytes(0);
    statement.Run();
    if (verdict != "ok") return {SQLITE_CORRUPT, verdict};
    return {};
}

// The outcome of one OpenAt: both connections are set only when status is ok.
struct Attempt {
    SqliteDb reader;
    SqliteDb writer;
    SqliteStatus status;
    // A later program's file: neither migrated nor written, nor moved aside.
    bool newer = false;
};

// The version is looked at before anything may write to the file: a file of
// a later program is left exactly as it is, and one of a version no program
// wrote is taken for damaged.
SqliteStatus CheckVersion(sqlite3* db, bool& newer) {
    // An empty version means the read failed, so the connection's own error code is reported.
    const std::optional<std::int64_t> version = VersionOf(db);
    if (!version) return StatusOf(db, sqlite3_errcode(db));
    switch (AgeOf(*version)) {
        case SchemaAge::Known:
            return {};
        case SchemaAge::Newer:
            // A damaged header can read as any version: only a sound file
            // is taken for a newer program's (the check only reads).
            if (SqliteStatus sound = CheckIntegrity(db); !sound.ok()) return sound;
            // Set only after the file proved sound, so Open leaves this file in place instead of
            // moving it aside.
            newer = true;
            return {SQLITE_SCHEMA, "it was written by a newer Trevolin (store version " +
                                       std::to_string(*version) + ", this program knows up to " +
                                       std::to_string(kSchemaVersion) + ") and is left as it is"};
        case SchemaAge::Unknown:
            break;
    }
    // Unknown versions fall through to here and are reported as corrupt, so Open treats them as
    // damaged.
    return {SQLITE_CORRUPT,
            "its store version " + std::to_string(*version) + " is none Trevolin writes"};
}

// The steps run in order, and each runs only while every earlier one succeeded. The version is
// checked before UseWal and Migrate, both of which write. The reader is opened only after the
// writer is fully ready. On early return the local connections close through their destructors.
Attempt OpenAt(const std::string& path) {
    Attempt attempt;
    std::string why;
    const std::size_t slash = path.rfind('/');
    // slash > 0 skips the folder for a path directly under the root, such as "/x.db". A path
    // without '/' is taken relative to the working directory.
    if (slash != std::string::npos && slash > 0 && !MakeFolder(path.substr(0, slash), why)) {
        attempt.status = {SQLITE_CANTOPEN, why};
        return attempt;
    }
    if (!MakeFile(path, why)) {
        attempt.status = {SQLITE_CANTOPEN, why};
        return attempt;
    }
    Connection writer = Connect(path);
    attempt.status = writer.status;
    if (attempt.status.ok()) attempt.status = CheckVersion(writer.db.get(), attempt.newer);
    if (attempt.status.ok()) attempt.status = UseWal(writer.db.get());
    if (attempt.status.ok()) attempt.status = CheckIntegrity(writer.db.get());
    if (attempt.status.ok()) attempt.status = Migrate(writer.db.get());
    if (!attempt.status.ok()) return attempt;
    Connection reader = Connect(path);
    attempt.status = reader.status;
    if (!attempt.status.ok()) return attempt;
    (void)Exec(reader.db.get(), "PRAGMA query_only = ON");
    attempt.writer = std::move(writer.db);
    attempt.reader = std::move(reader.db);
    return attempt;
}

// Uses local time. If PATH.broken-STAMP is taken, it tries PATH.broken-STAMP-2, then -3, and so
// on, until access finds no file.
std::string BrokenName(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string name = path + ".broken-" + stamp;
    // Two damaged files within one second keep both.
    for (int n = 2; ::access(name.c_str(), F_OK) == 0; ++n) {
        name = path + ".broken-" + stamp + '-' + std::to_string(n);
    }
    return name;
}

// Moves the file and its journal aside: an old WAL left beside a fresh file
// would be read into it.
bool MoveAside(const std::string& path, const std::string& to, std::string& why) {
    // The database itself must move, or nothing is moved and the caller gives up.
    if (std::rename(path.c_str(), to.c_str()) != 0) {
        why = ErrnoText();
        return false;
    }
    for (const char* journal : {"-wal", "-shm"}) {
        const std::string from = path + journal;
        // A missing journal is fine. One that cannot be renamed is removed so it is not read into
        // the fresh file.
        if (std::rename(from.c_str(), (to + journal).c_str()) != 0 && errno != ENOENT) {
            (void)std::remove(from.c_str());
        }
    }
    return true;
}

}  // namespace

// Opens read-only with no creation, version check, WAL switch or migration. Any failure gives an
// empty map, or the rows read so far.
std::map<std::string, std::string> ReadSettingsOnly(const std::string& path) {
    std::map<std::string, std::string> kept;
    // A missing or unreadable file returns at once without opening SQLite.
    if (path.empty() || ::access(path.c_str(), R_OK) != 0) return kept;
    sqlite3* opened = nullptr;
    const int code = sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READONLY, nullptr);
    const SqliteDb db(opened);
    if (code != SQLITE_OK) return kept;
    sqlite3_busy_timeout(db.get(), 2000);
    SqliteStatement statement(db.get(), "SELECT name, value FROM settings");
    // Preparing fails when the file has no settings table. The loop also stops at the first failed
    // step, keeping earlier rows.
    while (statement.Prepared().ok() && statement.Step()) {
        kept[statement.Bytes(0)] = statement.Bytes(1);
    }
    return kept;
}

std::string DefaultStorePath() {
    // A relative XDG_DATA_HOME counts as unset, as for every XDG directory.
    const char* data = std::getenv("XDG_DATA_HOME");
    // Only an absolute XDG_DATA_HOME is used; otherwise a non-empty HOME is needed.
    if (data != nullptr && data[0] == '/') return std::string(data) + "/trevolin/trevolin.db";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return std::string(home) + "/.local/share/trevolin/trevolin.db";
    }
    return {};
}

// Both failure paths return a null store with a message ending in off. The notice is kept only
// when a fresh store replaced a damaged one.
Store::Opened Store::Open(const std::string& path) {
    const std::string off = "; history and caches are off for this run";
    if (path.empty()) {
        return {nullptr,
                "trevolin: neither XDG_DATA_HOME nor HOME names a place for the store" + off};
    }
    Attempt attempt = OpenAt(path);
    std::string notice;
    // Tested before Damaged so a newer program's file is never moved aside.
    if (attempt.newer) {
        return {nullptr, "trevolin: " + path + ": " + attempt.status.message + off};
    }
    if (attempt.status.Damaged()) {
        // quick_check may list several faults, a line each: the first says enough.
        const std::string damage =
            attempt.status.message.substr(0, attempt.status.message.find('\n'));
        // Resetting drops both connections, closing the file before it is renamed.
        attempt = {};  // the file is closed before it moves
        const std::string broken = BrokenName(path);
        std::string why;
        if (!MoveAside(path, broken, why)) {
            return {nullptr, "trevolin: " + path + " is damaged and cannot be moved aside (" + why +
                                 ")" + off};
        }
        notice = "trevolin: " + path + " was damaged (" + damage + "); it is kept as " + broken +
                 " and a fresh store is made";
        // The second attempt on the fresh file; if it fails too, its error is returned below.
        attempt = OpenAt(path);
    }
    if (!attempt.status.ok()) {
        return {nullptr, "trevolin: " + path + ": " + attempt.status.message + off};
    }
    return {std::unique_ptr<Store>(
                new Store(path, std::move(attempt.reader), std::move(attempt.writer))),
            notice};
}

// complain_ defaults to a line on stderr. The thread starts in the body, after every member is
// initialised.
Store::Store(std::string path, SqliteDb reader, SqliteDb writer)
    : path_(std::move(path)),
      reader_(std::move(reader)),
      writer_(std::move(writer)),
      complain_([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }) {
    thread_ = std::thread(&Store::WriteLoop, this);
}

// stopping_ is set under the lock WriteLoop waits with. WriteLoop still writes out any queued
// batch before returning, so join returns only after every queued write has ended.
Store::~Store() {
    {
        std::lock_guard lock(queueMutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// Under queueMutex_ because WriteLoop copies complain_ under the same lock.
void Store::SetComplaint(std::function<void(const std::string&)> complain) {
    std::lock_guard lock(queueMutex_);
    complain_ = std::move(complain);
}

std::vector<HistoryEntry> Store::History() const {
    // One reader connection is shared by all callers, so each read holds the lock for its whole
    // statement.
    std::lock_guard lock(readMutex_);
    SqliteStatement statement(
        reader_.get(),
        "SELECT keyword, last_used_ms, uses FROM history ORDER BY last_used_ms DESC LIMIT ?");
    statement.Bind(1, std::int64_t{kHistoryLimit});
    std::vector<HistoryEntry> entries;
    while (statement.Step()) {
        // Stored times are clamped to the clock's range, and a negative use count reads as 0.
        entries.push_back({statement.Bytes(0), SaneTime(statement.Int(1)),
                           std::max<std::int64_t>(0, statement.Int(2))});
    }
    return entries;
}

std::optional<StoredShare> Store::ShareOf(const Text& detailUrl) const {
    std::lock_guard lock(readMutex_);
    SqliteStatement statement(reader_.get(),
                              "SELECT link, open_link, code, cloud, resolved_at_ms FROM shares "
                              "WHERE detail_url = ?");
    statement.BindBytes(1, detailUrl);
    // No row, or a failed step, gives nothing.
    if (!statement.Step()) return std::nullopt;
    return StoredShare{statement.Bytes(0), statement.Bytes(1), statement.Bytes(2),
                       statement.Bytes(3), SaneTime(statement.Int(4))};
}

std::optional<StoredVerdict> Store::VerdictOf(const Text& link) const {
    std::lock_guard lock(readMutex_);
    SqliteStatement statement(reader_.get(),
                              "SELECT verdict, why, checked_at_ms, rule_fingerprint FROM verdicts "
                              "WHERE link = ?");
    statement.BindBytes(1, link);
    if (!statement.Step()) return std::nullopt;
    const std::optional<Verdict> verdict = VerdictOfId(statement.Bytes(0));
    // An id VerdictOfId does not know is treated as no stored verdict.
    if (!verdict) return std::nullopt;
    return StoredVerdict{*verdict, statement.Bytes(1), SaneTime(statement.Int(2)),
                         statement.Bytes(3)};
}

std::optional<std::string> Store::Setting(const std::string& name) const {
    std::lock_guard lock(readMutex_);
    SqliteStatement statement(reader_.get(), "SELECT value FROM settings WHERE name = ?");
    statement.Bind(1, name);
    if (!statement.Step()) return std::nullopt;
    return statement.Bytes(0);
}

void Store::RecordSearch(const std::string& keyword, std::int64_t atMs) {
    // The keyword and time are captured by value; the write runs later on the store's thread.
    Queue([keyword, atMs](sqlite3* db) {
        // A repeated keyword adds one use and keeps the later of the two times, so an older atMs
        // cannot move it back.
        SqliteStatus status =
            SqliteStatement(db,
                            "INSERT INTO history(keyword, last_used_ms, uses) VALUES(?, ?, 1) "
                            "ON CONFLICT(keyword) DO UPDATE SET "
                            "last_used_ms = max(last_used_ms, excluded.last_used_ms), "
                            "uses = uses + 1")
                .Bind(1, keyword)
                .Bind(2, atMs)
                .Run();
        if (!status.ok()) return status;
        // Prunes to the kHistoryLimit most recent: recording a 501st keyword deletes the least
        // recently used one.
        return SqliteStatement(db,
                               "DELETE FROM history WHERE keyword NOT IN (SELECT keyword FROM "
                               "history ORDER BY last_used_ms DESC LIMIT ?)")
            .Bind(1, std::int64_t{kHistoryLimit})
            .Run();
    });
}

void Store::ForgetKeyword(const std::string& keyword) {
    Queue([keyword](sqlite3* db) {
        return SqliteStatement(db, "DELETE FROM history WHERE keyword = ?").Bind(1, keyword).Run();
    });
}

void Store::ClearHistory(Done done) {
    // The only write here that passes a Done, so the caller learns whether the clear committed.
    Queue([](sqlite3* db) { return Exec(db, "DELETE FROM history"); }, std::move(done));
}

void Store::SaveShare(const Text& detailUrl, const StoredShare& share) {
    Queue([detailUrl, share](sqlite3* db) {
        // A row that clashes on a unique key is replaced whole, not merged.
        return SqliteStatement(db,
                               "INSERT OR REPLACE INTO shares(detail_url, link, open_link, code, "
                               "cloud, resolved_at_ms) VALUES(?, ?, ?, ?, ?, ?)")
            .BindBytes(1, detailUrl)
            .BindBytes(2, share.link)
            .BindBytes(3, share.openLink)
            .BindBytes(4, share.code)
            .Bind(5, share.cloud)
            .Bind(6, share.resolvedAtMs)
            .Run();
    });
}

void Store::SaveVerdict(const Text& link, const StoredVerdict& verdict) {
    Queue([link, verdict](sqlite3* db) {
        return SqliteStatement(db,
                               "INSERT OR REPLACE INTO verdicts(link, verdict, why, "
                               "checked_at_ms, rule_fingerprint) VALUES(?, ?, ?, ?, ?)")
            .BindBytes(1, link)
            .Bind(2, std::string_view(VerdictId(verdict.verdict)))
            .Bind(3, verdict.why)
            .Bind(4, verdict.checkedAtMs)
            .Bind(5, verdict.ruleFingerprint)
            .Run();
    });
}

void Store::SetSetting(const std::string& name, const std::string& value) {
    Queue([name, value](sqlite3* db) {
        return SqliteStatement(db, "INSERT OR REPLACE INTO settings(name, value) VALUES(?, ?)")
            .Bind(1, name)
            .Bind(2, value)
            .Run();
    });
}

void Store::DropExpired(const ExpiryCutoffs& cutoffs) {
    Queue([cutoffs](sqlite3* db) {
        // Shares go first, then each listed verdict kind. A failure stops the rest, and the failed
        // status rolls the whole batch back.
        SqliteStatus status = SqliteStatement(db, "DELETE FROM shares WHERE resolved_at_ms <= ?")
                                  .Bind(1, cutoffs.sharesUpToMs)
                                  .Run();
        for (const auto& [verdict, upToMs] : cutoffs.verdictsUpToMs) {
            if (!status.ok()) break;
            status =
                SqliteStatement(db, "DELETE FROM verdicts WHERE verdict = ? AND checked_at_ms <= ?")
                    .Bind(1, std::string_view(VerdictId(verdict)))
                    .Bind(2, upToMs)
                    .Run();
        }
        return status;
    });
}

void Store::Flush() {
    std::unique_lock lock(queueMutex_);
    // The target is the count queued so far, so writes queued while waiting do not lengthen the
    // wait.
    const unsigned long long target = queued_;
    // committed_ counts failed writes too, so Flush returns even when its writes were rolled back.
    written_.wait(lock, [&] { return committed_ >= target; });
}

void Store::Queue(Write write, Done done) {
    {
        std::lock_guard lock(queueMutex_);
        // Counted under the same lock as the push, so any Flush that starts afterward waits for
        // this write.
        queue_.push_back({std::move(write), std::move(done)});
        ++queued_;
    }
    wake_.notify_one();
}

void Store::WriteLoop() {
    sqlite3* db = writer_.get();
    for (;;) {
        std::vector<Queued> batch;
        {
            std::unique_lock lock(queueMutex_);
            // Wakes for new work or for stopping. An empty queue after waking can only mean
            // stopping.
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            // Takes every queued write at once, so callers can keep queueing while this batch is
            // written.
            batch.swap(queue_);
        }
        // One transaction a batch: a kill loses at most the batch being written.
        SqliteStatus status = Exec(db, "BEGIN IMMEDIATE");
        for (const Queued& queued : batch) {
            // After the first failure the rest of the batch is skipped and rolled back, and every
            // write in it gets the same status.
            if (!status.ok()) break;
            status = queued.write(db);
        }
        if (status.ok()) status = Exec(db, "COMMIT");
        if (!status.ok()) (void)Exec(db, "ROLLBACK");
        // Told before Flush returns, so that whoever flushes finds the outcome.
        for (const Queued& queued : batch) {
            if (queued.done) queued.done(status);
        }
        std::function<void(const std::string&)> complain;
        {
            std::lock_guard lock(queueMutex_);
            // Raised only after the callbacks ran, so a Flush returning has seen every outcome.
            committed_ += batch.size();
            // complained_ keeps the report to the first failed batch of the run.
            if (!status.ok() && !complained_) {
                complained_ = true;
                // Copied under the lock and called outside it, so a slow callback holds up neither
                // Queue nor SetComplaint.
                complain = complain_;
            }
        }
        written_.notify_all();
        if (complain) {
            complain("trevolin: " + path_ + ": a write failed (" + status.message +
                     "); what was searched or checked may not be kept");
        }
    }
}

}  // namespace trevolin
