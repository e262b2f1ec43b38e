#pragma once

// A store in a folder of its own, and the writer child run beside the test.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "store/Sqlite.h"
#include "store/Store.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace trevolin::testing {

class StoreFolder {
  public:
    [[nodiscard]] std::string DbPath() const { return dir_.path() + "/trevolin/trevolin.db"; }
    [[nodiscard]] std::string Folder() const { return dir_.path() + "/trevolin"; }
    [[nodiscard]] const std::string& Root() const { return dir_.path(); }

    [[nodiscard]] std::unique_ptr<Store> Open(std::string* notice = nullptr) const {
        Store::Opened opened = Store::Open(DbPath());
        if (notice != nullptr) *notice = opened.notice;
        return std::move(opened.store);
    }

    // A connection of the test's own, to look at the file as it is.
    [[nodiscard]] SqliteDb Look() const {
        sqlite3* db = nullptr;
        sqlite3_open_v2(DbPath().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_busy_timeout(db, 5000);
        return SqliteDb(db);
    }

    // Every keyword in the file, whatever the history's limit.
    [[nodiscard]] std::vector<std::string> Keywords() const {
        const SqliteDb db = Look();
        SqliteStatement statement(db.get(), "SELECT keyword FROM history ORDER BY keyword");
        std::vector<std::string> keywords;
        while (statement.Step()) keywords.push_back(statement.Bytes(0));
        return keywords;
    }

    [[nodiscard]] std::string IntegrityCheck() const {
        const SqliteDb db = Look();
        SqliteStatement statement(db.get(), "PRAGMA integrity_check");
        return statement.Step() ? statement.Bytes(0) : statement.Status().message;
    }

  private:
    TempDir dir_{"trevolin-store"};
};

// store_writer_child, its standard output read line by line.
class WriterChild {
  public:
    WriterChild(const std::string& path, const std::string& prefix, int count) {
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        std::string countText = std::to_string(count);
        std::vector<char*> argv{const_cast<char*>(STORE_WRITER_CHILD),
                                const_cast<char*>(path.c_str()), const_cast<char*>(prefix.c_str()),
                                countText.data(), nullptr};
        if (posix_spawn(&pid_, STORE_WRITER_CHILD, &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        out_ = fdopen(pipeFds[0], "r");
    }
    ~WriterChild() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (out_ != nullptr) std::fclose(out_);
    }
    WriterChild(const WriterChild&) = delete;
    WriterChild& operator=(const WriterChild&) = delete;

    [[nodiscard]] bool Started() const { return pid_ > 0 && out_ != nullptr; }
    // The number of the next keyword committed; -1 at the end of the output.
    long NextCommitted() {
        long number = -1;
        return std::fscanf(out_, "%ld", &number) == 1 ? number : -1;
    }
    void Kill() { kill(pid_, SIGKILL); }
    // The exit status as waitpid gives it.
    int Wait() {
        int status = 0;
        if (pid_ > 0) waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

  private:
    pid_t pid_ = -1;
    std::FILE* out_ = nullptr;
};

}  // namespace trevolin::testing
