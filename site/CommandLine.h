#pragma once

// The command line of `trevolin-sample-site [--port N] [--pansou-port N]`.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trevolin::site {

inline constexpr char kUsage[] = "usage: trevolin-sample-site [--port N] [--pansou-port N]";

struct SiteCommand {
    std::uint16_t port = 8930;  // 0 picks a free one
    // The sample search server (PanSou's API) beside the site; 0: none.
    std::uint16_t pansouPort = 0;
    bool help = false;  // --help: print the usage and serve nothing
};

struct ParsedCommand {
    std::optional<SiteCommand> command;  // empty when the line is wrong
    std::string error;                   // why, when it is
};

// `args` are the arguments after the program name.
ParsedCommand ParseCommandLine(const std::vector<std::string>& args);

}  // namespace trevolin::site
