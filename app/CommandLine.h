#pragma once

// The command line: what this run does, against which site, through which
// proxy. Parsing needs no application object and no display.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/HeadlessSearch.h"
#include "session/SiteAndProxy.h"
#include "sources/SearchServer.h"
#include "text/Text.h"
#include "web/ProxyChoice.h"

namespace trevolin {

enum class RunMode { Window, Help, Version, Search, Share, Check, Sources, ClearHistory, Refused };

// The exit code of a run whose command line was refused.
inline constexpr int kExitBadCommandLine = 2;

// What the run loads without a window (siteRoot, proxy, keyword, pages,
// selection, format, ...) is the command line's HeadlessJob, filled in as the
// options are read; siteRoot is empty when none is built in, saved or given,
// and resolve is also set when the selection needs the shares.
struct CommandLine : HeadlessJob {
    RunMode mode = RunMode::Window;
    QString message;  // Help and Version: what to print; Refused: the one line saying why
    // Refused for a setting a person who started the client from the menu
    // cannot see (a proxy): what a message box says; empty for none.
    QString windowMessage;
    // --search, --share, --check or --clear-history: a run without a window,
    // also when refused.
    bool headless = false;
    // --site, --pansou or --site-rules named the sources of the run: the
    // window asks exactly those, not the servers saved in 设置 nor the
    // described sites of the user's sites folder. The described sites of the
    // run, named or saved, are the job's siteRules.
    bool sourcesNamed = false;
    // The servers --pansou named, their logins in them.
    std::vector<ServerAddress> serverAddresses;
    // The proxy variables, for a proxy emptied in 设置 while the window runs.
    ProxyEnvironment proxyEnvironment;
    // Saved settings left unused because they no longer pass the checks: one
    // line each for stderr.
    QStringList notices;

    // Search, Share and Check: what the headless run loads, of the kind `mode` says.
    [[nodiscard]] HeadlessJob Job() const {
        HeadlessJob job = *this;
        job.kind = mode == RunMode::Share     ? HeadlessJob::Kind::Share
                   : mode == RunMode::Check   ? HeadlessJob::Kind::Check
                   : mode == RunMode::Sources ? HeadlessJob::Kind::Sources
                                              : HeadlessJob::Kind::Search;
        return job;
    }
};

// Reads what 设置 saved (the store is opened only when asked).
using SavedConnectionReader = std::function<SavedConnection()>;

// `arguments` start with the program's name. `defaultSite` is the site root
// the program was built with, empty for none; `environment` is read only
// without --proxy. Where an option is not given, what `readSaved` gives
// wins over the built-in site and over the environment.
[[nodiscard]] CommandLine ParseCommandLine(const QStringList& arguments, const Text& defaultSite,
                                           const ProxyEnvironment& environment,
                                           const SavedConnectionReader& readSaved = {});

// The arguments as the program received them, in the locale's encoding.
[[nodiscard]] QStringList ArgumentsOf(int argc, char** argv);

}  // namespace trevolin
