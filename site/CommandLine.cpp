/*
 * Walks the arguments once, setting help or reading a port after --port or --pansou-port; the
 * first bad argument ends parsing with an error message and no command.
 */
#include "site/CommandLine.h"

namespace trevolin::site {
namespace {

std::optional<std::uint16_t> ParsePort(const std::string& text) {
    // More than five characters cannot be a port, which also keeps value far from overflowing
    // unsigned.
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

ParsedCommand ParseCommandLine(const std::vector<std::string>& args) {
    SiteCommand command;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--help") {
            command.help = true;
            continue;
        }
        if (option != "--port" && option != "--pansou-port") {
            return {std::nullopt, "unknown argument '" + option + "'"};
        }
        if (i + 1 == args.size()) return {std::nullopt, option + " needs a number"};
        // Taking args[++i] consumes the number so the loop skips it; a repeated option overwrites
        // the earlier port.
        const std::optional<std::uint16_t> port = ParsePort(args[++i]);
        if (!port) return {std::nullopt, "'" + args[i] + "' is not a port (0 to 65535)"};
        (option == "--port" ? command.port : command.pansouPort) = *port;
    }
    return {command, {}};
}

}  // namespace trevolin::site
