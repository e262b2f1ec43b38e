// trevolin-sample-site as a program: its command line, its request log on
// stdout and its end on SIGTERM.

#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/site/RawHttp.h"

extern char** environ;

namespace trevolin {
namespace {

class Program {
public:
    explicit Program(std::vector<std::string> args) {
        args.insert(args.begin(), TREVOLIN_SAMPLE_SITE);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        output_ = out[0];
    }
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        if (output_ >= 0) ::close(output_);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    [[nodiscard]] bool started() const { return pid_ > 0; }
    void Signal(int signal) const { ::kill(pid_, signal); }

    // The next line of output, without its LF; empty at the end.
    std::string ReadLine() {
        std::string line;
        char c = 0;
        while (::read(output_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    std::string ReadRest() {
        std::string rest;
        char buffer[4096];
        for (ssize_t n; (n = ::read(output_, buffer, sizeof(buffer))) > 0;) rest.append(buffer, static_cast<std::size_t>(n));
        return rest;
    }
    // The exit status, or -1 if it did not exit by itself.
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
};

TEST(SampleSiteProgramTest, AWrongCommandLineExitsWith2) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--port", "x"}, {"--port"}, {"--port", "70000"}, {"--what"}}) {
        Program program(args);
        ASSERT_TRUE(program.started());
        const std::string output = program.ReadRest();
        EXPECT_EQ(program.Wait(), 2) << args[0];
        EXPECT_NE(output.find("usage: trevolin-sample-site [--port N]"), std::string::npos) << output;
    }
}

TEST(SampleSiteProgramTest, ServesLogsEachRequestAndEndsOnSigterm) {
    Program program({"--port", "0"});
    ASSERT_TRUE(program.started());
    const std::string serving = program.ReadLine();
    const std::string prefix = "trevolin-sample-site: serving http://127.0.0.1:";
    ASSERT_EQ(serving.rfind(prefix, 0), 0u) << serving;
    const int port = std::stoi(serving.substr(prefix.size()));

    httplib::Client client("127.0.0.1", port);
    const httplib::Result page = client.Get("/s/abc");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(testing::RawExchange(static_cast<std::uint16_t>(port), "garbage\r\n\r\n").statusLine,
              "HTTP/1.1 400 Bad Request");

    program.Signal(SIGTERM);
    const std::string log = program.ReadRest();
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_NE(log.find("GET /s/abc HTTP/1.1 -> 200\n"), std::string::npos) << log;
    EXPECT_NE(log.find("-> 400\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace trevolin
