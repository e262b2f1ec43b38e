#include "site/CommandLine.h"

#include <gtest/gtest.h>

namespace trevolin {
namespace {

TEST(CommandLineTest, Ports) {
    const std::vector<std::pair<std::vector<std::string>, int>> cases = {
        {{}, 8930},
        {{"--port", "9000"}, 9000},
        {{"--port", "0"}, 0},
        {{"--port", "65535"}, 65535},
        {{"--port", "1", "--port", "2"}, 2},
        // -1 marks a line that is refused
        {{"--port"}, -1},
        {{"--port", ""}, -1},
        {{"--port", "x"}, -1},
        {{"--port", "80x"}, -1},
        {{"--port", "-1"}, -1},
        {{"--port", "+80"}, -1},
        {{"--port", "65536"}, -1},
        {{"--port", "4294967376"}, -1},  // 80 modulo 2^32
        {{"--prot", "80"}, -1},
        {{"80"}, -1},
    };
    for (const auto& [args, port] : cases) {
        const site::ParsedCommand parsed = site::ParseCommandLine(args);
        std::string line;
        for (const std::string& arg : args) line += arg + " ";
        if (port < 0) {
            EXPECT_FALSE(parsed.command) << line;
            EXPECT_FALSE(parsed.error.empty()) << line;
        } else {
            ASSERT_TRUE(parsed.command) << line << parsed.error;
            EXPECT_EQ(parsed.command->port, port) << line;
        }
    }
}

TEST(CommandLineTest, SearchServerPortAndHelp) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        int port;
        int pansouPort;
        bool help;
    };
    const std::vector<Case> cases = {
        {{}, true, 8930, 0, false},
        {{"--pansou-port", "8931"}, true, 8930, 8931, false},
        {{"--port", "0", "--pansou-port", "0"}, true, 0, 0, false},
        {{"--pansou-port", "9001", "--port", "9000"}, true, 9000, 9001, false},
        {{"--pansou-port", "1", "--pansou-port", "2"}, true, 8930, 2, false},
        {{"--help"}, true, 8930, 0, true},
        {{"--port", "9000", "--help"}, true, 9000, 0, true},
        {{"--pansou-port"}, false, 0, 0, false},
        {{"--pansou-port", "x"}, false, 0, 0, false},
        {{"--pansou-port", "65536"}, false, 0, 0, false},
        {{"--pansou-port", "--port", "1"}, false, 0, 0, false},
        {{"--pansou_port", "1"}, false, 0, 0, false},
        {{"-h"}, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& arg : c.args) line += arg + " ";
        const site::ParsedCommand parsed = site::ParseCommandLine(c.args);
        ASSERT_EQ(parsed.command.has_value(), c.ok) << line << parsed.error;
        if (!c.ok) {
            EXPECT_FALSE(parsed.error.empty()) << line;
            continue;
        }
        EXPECT_EQ(parsed.command->port, c.port) << line;
        EXPECT_EQ(parsed.command->pansouPort, c.pansouPort) << line;
        EXPECT_EQ(parsed.command->help, c.help) << line;
    }
}

}  // namespace
}  // namespace trevolin
