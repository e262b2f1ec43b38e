#pragma once

// The command line of `trevolin-sample-site [--port N]`.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trevolin::site {

struct SiteCommand {
    std::uint16_t port = 8930;  // 0 picks a free one
};

struct ParsedCommand {
    std::optional<SiteCommand> command;  // empty when the line is wrong
    std::string error;                   // why, when it is
};

// `args` are the arguments after the program name.
ParsedCommand ParseCommandLine(const std::vector<std::string>& args);

}  // namespace trevolin::site
