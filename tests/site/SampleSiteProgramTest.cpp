// trevolin-sample-site as a program: its command line, its request log on
// stdout and its end on SIGTERM.

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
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
         std::vector<std::vector<std::string>>{{"--port", "x"}, {"--port"}, {"--port", "70000"}, {"--what"},
                                               {"--pansou-port", "x"}, {"--pansou-port"}}) {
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

TEST(SampleSiteProgramTest, HelpPrintsTheUsageAndServesNothing) {
    Program program({"--help"});
    ASSERT_TRUE(program.started());
    const std::string output = program.ReadRest();
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_EQ(output.rfind("usage: trevolin-sample-site [--port N] [--pansou-port N]\n", 0), 0u) << output;
}

// A port nothing listens on as the test starts, or 0.
std::uint16_t FreePort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    const bool bound = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                       ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(probe);
    return bound ? ntohs(address.sin_port) : 0;
}

TEST(SampleSiteProgramTest, ServesTheSearchServerBesideTheSite) {
    const std::uint16_t pansouPort = FreePort();
    ASSERT_NE(pansouPort, 0);
    Program program({"--port", "0", "--pansou-port", std::to_string(pansouPort)});
    ASSERT_TRUE(program.started());
    const std::string prefix = "trevolin-sample-site: serving http://127.0.0.1:";
    const std::string serving = program.ReadLine();
    ASSERT_EQ(serving.rfind(prefix, 0), 0u) << serving;
    const std::string sitePort = serving.substr(prefix.size(), serving.size() - prefix.size() - 1);
    EXPECT_EQ(program.ReadLine(), "trevolin-sample-site: serving the search server on http://127.0.0.1:" +
                                      std::to_string(pansouPort) + "/");

    httplib::Client client("127.0.0.1", pansouPort);
    const httplib::Result answer = client.Get("/api/search?kw=abc");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    // The links lead to the port the site got.
    EXPECT_NE(answer->body.find("\"http://127.0.0.1:" + sitePort + "/s/"), std::string::npos) << answer->body;

    program.Signal(SIGTERM);
    const std::string log = program.ReadRest();
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_NE(log.find("search server: GET /api/search?kw=abc HTTP/1.1 -> 200\n"), std::string::npos) << log;
}

TEST(SampleSiteProgramTest, ATakenSearchServerPortEndsTheProgram) {
    httplib::Server holder;
    const int taken = holder.bind_to_any_port("127.0.0.1");
    ASSERT_GT(taken, 0);
    Program program({"--port", "0", "--pansou-port", std::to_string(taken)});
    ASSERT_TRUE(program.started());
    const std::string output = program.ReadRest();
    EXPECT_EQ(program.Wait(), 1);
    EXPECT_NE(output.find("cannot listen on 127.0.0.1:" + std::to_string(taken)), std::string::npos) << output;
}

}  // namespace
}  // namespace trevolin
