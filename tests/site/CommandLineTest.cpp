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

}  // namespace
}  // namespace trevolin
