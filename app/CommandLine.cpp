#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <optional>

#include "app/Config.h"
#include "regex/RegexLibrary.h"
#include "session/QtText.h"
#include "session/ServerList.h"
#include "session/Settings.h"
#include "session/SiteAndProxy.h"
#include "shares/Clouds.h"
#include "shares/ShareCheck.h"
#include "sources/SearchServer.h"
#include "sources/SiteRules.h"
#include "web/HttpLibrary.h"

namespace trevolin {
namespace {

const QCommandLineOption kSite(
    {QStringLiteral("site")},
    QStringLiteral("The share-search site for this run (http or https); without it, the site "
                   "saved in 设置, else the built-in one."),
    QStringLiteral("URL"));
const QCommandLineOption kPansou(
    {QStringLiteral("pansou")},
    QStringLiteral("A search server speaking PanSou's API for this run (repeatable); a login "
                   "rides in the address: http://USER:PASSWORD@host:port/. When --site or "
                   "--pansou or --site-rules is given, exactly the sources given take part, "
                   "else those saved in 设置 and the described sites of the user's sites folder."),
    QStringLiteral("URL"));
const QCommandLineOption kSiteRules(
    {QStringLiteral("site-rules")},
    QStringLiteral("A share-search site described by a JSON file of rules, for this run "
                   "(repeatable); it takes part as a --pansou server does."),
    QStringLiteral("FILE"));
const QCommandLineOption kSources(
    {QStringLiteral("sources")},
    QStringLiteral("Print one line per source of the run, SOURCE, KIND (site, pansou or rules), "
                   "STATE and DETAIL, "
                   "tab-separated, as 测试连接 finds it; exits 1 when any failed."));
const QCommandLineOption kProxy(
    {QStringLiteral("proxy")},
    QStringLiteral("Load every page through this HTTP proxy; without it the proxy "
                   "saved in 设置, else https_proxy, http_proxy, all_proxy and no_proxy "
                   "as curl honours them."),
    QStringLiteral("HOST:PORT"));
const QCommandLineOption kSearch(
    {QStringLiteral("search")},
    QStringLiteral("Print the results for a keyword instead of opening "
                   "the window: the count, then title, detail page and "
                   "member page of each row."),
    QStringLiteral("KEYWORD"));
const QCommandLineOption kPage({QStringLiteral("page")},
                               QStringLiteral("The result page to print (from 1)."),
                               QStringLiteral("N"), QStringLiteral("1"));
const QCommandLineOption kPages(
    {QStringLiteral("pages")},
    QStringLiteral("With --search: print N result pages (1 to 20) from --page on in one table, "
                   "never past the last page the site counts; 4 load at once."),
    QStringLiteral("N"));
const QCommandLineOption kMatch(
    {QStringLiteral("match")},
    QStringLiteral("With --search: keep the rows whose title holds every word (letter case "
                   "ignored); a word starting with '-' must not appear."),
    QStringLiteral("WORDS"));
const QCommandLineOption kCloud(
    {QStringLiteral("cloud")},
    QStringLiteral("With --search: keep the rows whose share is on one of these net disks "
                   "(ids of the cloud rules: baidu, quark, ...); implies --resolve."),
    QStringLiteral("ID[,ID]"));
const QCommandLineOption kStatus(
    {QStringLiteral("status")},
    QStringLiteral("With --search: keep the rows whose share checked as one of alive, "
                   "reachable, dead, needs-code, unknown; implies --resolve."),
    QStringLiteral("STATUS[,STATUS]"));
const QCommandLineOption kUnique(
    {QStringLiteral("unique")},
    QStringLiteral("With --search: keep the first row of each share link (as it opens); "
                   "implies --resolve."));
const QCommandLineOption kFormat(
    {QStringLiteral("format")},
    QStringLiteral("How --search or --share prints: tsv (tab-separated lines) or json."),
    QStringLiteral("tsv|json"), QStringLiteral("tsv"));
const QCommandLineOption kResolve(
    {QStringLiteral("resolve")},
    QStringLiteral("With --search: load each row's detail page and check its share link; "
                   "each row adds the share link as it opens, the extraction code, the cloud "
                   "and the status (alive, reachable, dead, needs-code or unknown)."));
const QCommandLineOption kShare(
    {QStringLiteral("share")},
    QStringLiteral("Print the share link on a detail page as it opens (with the extraction "
                   "code where the cloud takes it), a tab and the code, instead of opening the "
                   "window; with --format json the link, the code and the cloud."),
    QStringLiteral("DETAIL_URL"));
const QCommandLineOption kCheck(
    {QStringLiteral("check")},
    QStringLiteral("Check the share links given after the options ('-' reads them from "
                   "standard input, one a line) and print STATUS, CLOUD and LINK, tab-separated, "
                   "in their order; exits 1 when a link got no verdict (unknown)."));

const QCommandLineOption kClearHistory(
    {QStringLiteral("clear-history")},
    QStringLiteral("Empty the keyword history that the search box offers, and exit."));

void AddOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral(
        "Trevolin finds publicly shared net-disk files through a share-search site."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({kSite, kPansou, kSiteRules, kSources, kProxy, kSearch, kPage, kPages,
                       kFormat, kResolve, kMatch, kCloud, kStatus, kUnique, kShare, kCheck,
                       kClearHistory});
    parser.addPositionalArgument(QStringLiteral("LINK"),
                                 QStringLiteral("With --check: a share link, or '-'."),
                                 QStringLiteral("[LINK...]"));
}

QString HelpText() {
    // The usage line names the program through the application object; one
    // without a display serves when the caller has none yet.
    static int argc = 1;
    static char name[] = "trevolin";
    static char* argv[] = {name, nullptr};
    std::optional<QCoreApplication> app;
    if (QCoreApplication::instance() == nullptr) app.emplace(argc, argv);
    QCommandLineParser parser;
    AddOptions(parser);
    return parser.helpText();
}

QString VersionText() {
    return QStringLiteral("trevolin %1\nQt %2\n%3\n%4\n")
        .arg(QString::fromLatin1(config::kVersion), QString::fromLatin1(qVersion()),
             QString::fromLatin1(HttpLibraryVersion()), QString::fromLatin1(RegexLibraryVersion()));
}

// A value checked on the way in: the value, or the line that says what is wrong.
template <class T>
struct Checked {
    T value{};
    QString problem;
};

Checked<Text> Problem(QString why) { return {{}, std::move(why)}; }

QString Quoted(const QString& text) { return QLatin1Char('\'') + text + QLatin1Char('\''); }

// A setting as a refusal shows it: whole, unless it is too long to read.
QString Shown(const QString& value) {
    constexpr int kMostShown = 80;
    return value.size() <= kMostShown ? value : value.first(kMostShown) + QStringLiteral("…");
}

// Why `given` cannot be the address `option` needs.
QString AddressProblem(const QString& given, const QString& option, AddressFault fault) {
    switch (fault) {
        case AddressFault::None:
            return {};
        case AddressFault::TooLong:
            return option + QStringLiteral(" is longer than %1 characters (%2)")
                                .arg(kMostSettingLength)
                                .arg(given.size());
        case AddressFault::HostWithoutAsciiForm:
            return option + QStringLiteral(" has a host with no ASCII (xn--) form: ") +
                   Quoted(given);
        case AddressFault::Malformed:
            return option + QStringLiteral(" is not a valid address: ") + Quoted(given);
        case AddressFault::NotWeb:
            return option + QStringLiteral(" needs an http:// or https:// address, not ") +
                   Quoted(given);
        case AddressFault::NoHost:
            return option + QStringLiteral(" has no host in ") + Quoted(given);
        case AddressFault::NotRoot:
            return option + QStringLiteral(" must be the site's root, without '?' or '#': ") +
                   Quoted(given);
        case AddressFault::OutsideCodePage936:
            return option + QStringLiteral(" has characters code page 936 cannot hold: ") +
                   Quoted(given);
    }
    return option + QStringLiteral(" is not a valid address: ") + Quoted(given);
}

// An absolute http or https address with a host, as `option` needs it.
Checked<Text> CheckAddressOption(const QString& given, const QString& option, bool isRoot) {
    const CheckedAddress checked = CheckWebAddress(given, isRoot);
    if (checked.fault != AddressFault::None) {
        return Problem(AddressProblem(given, option, checked.fault));
    }
    return {checked.address, {}};
}

// Why a proxy cannot be used, for the stderr line and for the message box.
QString ProxyFaultText(const CheckedProxySetting& checked) {
    switch (checked.hostFault) {
        case HostFault::TooLong:
            return QStringLiteral("it is longer than %1 characters").arg(kMostSettingLength);
        case HostFault::NoAsciiForm:
            return QStringLiteral("its host has no ASCII (xn--) form");
        case HostFault::None:
            break;
    }
    switch (checked.fault) {
        case ProxyFault::NotHttp:
            return QStringLiteral("only http:// proxies can be used");
        case ProxyFault::BadHost:
            return QStringLiteral("its host is not a valid name or address");
        case ProxyFault::NoPort:
            return QStringLiteral("it has no port");
        case ProxyFault::BadPort:
            return QStringLiteral("its port is not a number from 1 to 65535");
        case ProxyFault::HasPath:
            return QStringLiteral("a proxy address has no path");
        case ProxyFault::BadCredentials:
            return QStringLiteral(
                "its user name or password holds a blank or control character (write a blank as "
                "%20)");
        case ProxyFault::None:
            break;
    }
    return {};
}

// The most pages one --search prints.
constexpr int kMostPages = 20;

// --match, --cloud, --status and --unique into `selection`; what is wrong
// with them, or empty.
QString ReadSelection(const QCommandLineParser& parser, RowSelection& selection) {
    if (parser.isSet(kMatch)) {
        selection.words = ParseTitleWords(parser.value(kMatch));
        if (selection.words.Empty())
            return QStringLiteral("--match needs a word, not ") + Quoted(parser.value(kMatch));
    }
    if (parser.isSet(kCloud)) {
        selection.clouds = IdList(parser.value(kCloud));
        // The user's rules file may add net disks of its own.
        QStringList known;
        for (const CloudRule& rule : ProcessCloudRules().Rules())
            known.append(QString::fromStdString(rule.cloud.id));
        const QString unknown = FirstUnknownId(selection.clouds, known);
        if (selection.clouds.isEmpty() || !unknown.isEmpty()) {
            return QStringLiteral("--cloud has no net disk ") +
                   Quoted(selection.clouds.isEmpty() ? parser.value(kCloud) : unknown) +
                   QStringLiteral("; the ids are ") + known.join(QStringLiteral(", "));
        }
    }
    if (parser.isSet(kStatus)) {
        selection.statuses = IdList(parser.value(kStatus));
        QStringList known;
        for (const Verdict verdict : kEveryVerdict)
            known.append(QString::fromLatin1(VerdictId(verdict)));
        const QString unknown = FirstUnknownId(selection.statuses, known);
        if (selection.statuses.isEmpty() || !unknown.isEmpty()) {
            return QStringLiteral("--status has no state ") +
                   Quoted(selection.statuses.isEmpty() ? parser.value(kStatus) : unknown) +
                   QStringLiteral("; the states are ") + known.join(QStringLiteral(", "));
        }
    }
    selection.unique = parser.isSet(kUnique);
    return {};
}

CommandLine Refuse(const QString& problem) {
    CommandLine line;
    line.mode = RunMode::Refused;
    line.message = QStringLiteral("trevolin: ") + problem;
    return line;
}

// A proxy setting the client cannot use is refused before anything loads,
// rather than failing every load with a text that never names the proxy.
CommandLine RefuseProxy(const QString& source, const QString& value,
                        const CheckedProxySetting& checked, const QString& advice) {
    CommandLine line = Refuse(source + QStringLiteral(" is ") + Quoted(Shown(value)) +
                              QStringLiteral(": ") + ProxyFaultText(checked) + advice);
    line.windowMessage = QStringLiteral("代理设置有误，无法启动：\n") + source +
                         QStringLiteral(" = ") + Shown(value) + QStringLiteral("\n") +
                         ProxySettingFaultChinese(checked);
    return line;
}

// A site the window would never load from is refused as a proxy is, in a
// message box too when the run has a window.
CommandLine RefuseSite(const QString& value, const QString& problem, AddressFault fault) {
    CommandLine line = Refuse(problem);
    line.windowMessage = QStringLiteral("站点设置有误，无法启动：\n--site = ") + Shown(value) +
                         QStringLiteral("\n") + AddressFaultChinese(fault);
    return line;
}

CommandLine Parse(QCommandLineParser& parser, const QStringList& arguments, const Text& defaultSite,
                  const ProxyEnvironment& environment, const SavedConnectionReader& readSaved,
                  QStringList& notices) {
    if (!parser.parse(arguments))
        return Refuse(parser.errorText() + QStringLiteral(" See trevolin --help."));

    CommandLine line;
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        line.mode = RunMode::Help;
        line.message = HelpText();
        return line;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        line.mode = RunMode::Version;
        line.message = VersionText();
        return line;
    }
    const bool check = parser.isSet(kCheck);
    if (!check && !parser.positionalArguments().isEmpty()) {
        return Refuse(QStringLiteral("unexpected argument ") +
                      Quoted(parser.positionalArguments().constFirst()) +
                      QStringLiteral(". See trevolin --help."));
    }

    if (parser.isSet(kClearHistory)) {
        // Nothing loads: no site or proxy is needed, and no other option fits.
        for (const QString& name : parser.optionNames()) {
            if (name != kClearHistory.names().constFirst()) {
                return Refuse(QStringLiteral("--clear-history cannot be given with --") + name);
            }
        }
        line.mode = RunMode::ClearHistory;
        return line;
    }

    // What 设置 saved stands in for an option not given; the store is read
    // only when it may.
    const bool loadsSite = !parser.isSet(kShare) && !check;
    SavedConnection saved;
    if (readSaved && ((loadsSite && !parser.isSet(kSite)) || !parser.isSet(kProxy))) {
        saved = readSaved();
    }
    line.proxyEnvironment = environment;
    line.siteRoot = defaultSite;
    if (parser.isSet(kSite)) {
        const QString given = parser.value(kSite);
        const CheckedAddress site = CheckWebAddress(given, true);
        if (site.fault != AddressFault::None) {
            return RefuseSite(given, AddressProblem(given, QStringLiteral("--site"), site.fault),
                              site.fault);
        }
        line.siteRoot = site.address;
    } else if (loadsSite && !saved.site.empty()) {
        const Checked<Text> site = CheckAddressOption(
            QString::fromStdString(saved.site), QStringLiteral("the site saved in 设置"), true);
        if (site.problem.isEmpty()) {
            line.siteRoot = site.value;
        } else {
            notices.append(QStringLiteral("trevolin: ") + site.problem +
                           QStringLiteral("; it is not used"));
        }
    }
    const QString savedProxy = QString::fromStdString(saved.proxy);
    const CheckedProxySetting savedChecked =
        savedProxy.isEmpty() ? CheckedProxySetting{} : CheckProxySetting(savedProxy);
    if (parser.isSet(kProxy)) {
        const QString given = parser.value(kProxy);
        const CheckedProxySetting checked = CheckProxySetting(given);
        if (!checked.ok()) {
            return RefuseProxy(QStringLiteral("--proxy"), given, checked,
                               QStringLiteral("; give HOST:PORT of an HTTP proxy"));
        }
        line.proxy = ProxyChoiceOf(checked.proxy, environment);
    } else if (!savedProxy.isEmpty() && savedChecked.ok()) {
        line.proxy = ProxyChoiceOf(savedChecked.proxy, environment);
    } else {
        if (!savedProxy.isEmpty()) {
            notices.append(QStringLiteral("trevolin: the proxy saved in 设置 is ") +
                           Quoted(Shown(savedProxy)) + QStringLiteral(": ") +
                           ProxyFaultText(savedChecked) + QStringLiteral("; it is not used"));
        }
        if (const std::optional<EnvironmentProxyFault> bad = CheckEnvironmentProxies(environment)) {
            // Shown as the environment holds it, in the locale's encoding.
            return RefuseProxy(QString::fromLatin1(bad->name), QString::fromLocal8Bit(bad->value),
                               CheckedProxySetting{{}, HostFault::None, bad->fault},
                               QStringLiteral("; mend it or give --proxy HOST:PORT"));
        }
        line.proxy = ProxyChoiceOf({}, environment);
    }

    // The servers and the described sites: those given, else the servers
    // saved in 设置 that are on and the files of the user's sites folder.
    // Naming any source leaves out the sources not named.
    line.sourcesNamed = parser.isSet(kSite) || parser.isSet(kPansou) || parser.isSet(kSiteRules);
    if (line.sourcesNamed && !parser.isSet(kSite)) line.siteRoot.clear();
    for (const QString& given : parser.values(kPansou)) {
        std::string why;
        std::optional<ServerAddress> address = ParseServerAddress(given.toStdString(), &why);
        if (!address) {
            // The address is not repeated: it may hold a password.
            return Refuse(QStringLiteral("--pansou is no server address: ") +
                          QString::fromStdString(why));
        }
        line.serverAddresses.push_back(*address);
        line.servers.push_back(std::make_shared<SearchServer>(*std::move(address)));
    }
    for (const QString& given : parser.values(kSiteRules)) {
        SiteRulesRead read = ReadSiteRulesFile(given.toStdString());
        if (!read.rules) return Refuse(QString::fromStdString(read.error));
        line.siteRules.push_back(*std::move(read.rules));
    }
    if (loadsSite && !line.sourcesNamed) {
        for (const ServerSetting& server : ServersFromJson(saved.servers)) {
            if (!server.on) continue;
            std::optional<ServerAddress> address =
                ParseServerAddress(server.url.toStdString(), nullptr);
            if (!address) continue;
            address->user = server.user.toStdString();
            line.servers.push_back(std::make_shared<SearchServer>(*std::move(address)));
        }
        // A file that cannot be used is said and left out; the others take
        // part unless 设置 turned them off.
        SiteRulesDir described = ReadSiteRulesDir(UserSiteRulesDir());
        for (const std::string& problem : described.problems)
            notices.append(QStringLiteral("trevolin: ") + QString::fromStdString(problem));
        const std::vector<QString> off = SitesOffFromJson(saved.sitesOff);
        for (SiteRules& rules : described.sites) {
            if (SiteIsOn(off, rules.file)) line.siteRules.push_back(std::move(rules));
        }
    }

    const bool search = parser.isSet(kSearch);
    const bool share = parser.isSet(kShare);
    const bool sources = parser.isSet(kSources);
    if (sources && (search || share || check)) {
        return Refuse(QStringLiteral("--sources cannot be given with --search, --share or --check"));
    }
    if (search && share)
        return Refuse(QStringLiteral("--search and --share cannot be given together"));
    if (check && (search || share)) {
        return Refuse(QStringLiteral("--check cannot be given with --search or --share"));
    }
    if (!search && parser.isSet(kPage)) {
        return Refuse(QStringLiteral("--page only goes with --search"));
    }
    for (const QCommandLineOption* option :
         {&kResolve, &kPages, &kMatch, &kCloud, &kStatus, &kUnique}) {
        if (!search && parser.isSet(*option)) {
            return Refuse(QStringLiteral("--") + option->names().constFirst() +
                          QStringLiteral(" only goes with --search"));
        }
    }
    if (!search && !share && parser.isSet(kFormat)) {
        return Refuse(QStringLiteral("--format only goes with --search or --share"));
    }
    const QString format = parser.value(kFormat);
    if (format != QLatin1String("tsv") && format != QLatin1String("json")) {
        return Refuse(QStringLiteral("--format is tsv or json, not ") + Quoted(format));
    }
    line.format = format == QLatin1String("json") ? OutputFormat::Json : OutputFormat::Tsv;
    if (sources) {
        line.mode = RunMode::Sources;
        if (line.siteRoot.empty() && line.servers.empty() && line.siteRules.empty()) {
            return Refuse(
                QStringLiteral("no source: give --site URL, --pansou URL or --site-rules FILE"));
        }
    }
    if (search) {
        line.mode = RunMode::Search;
        if (line.siteRoot.empty() && line.servers.empty() && line.siteRules.empty()) {
            return Refuse(QStringLiteral(
                "no site to search: this build names none and none is saved in 设置; "
                "give --site URL"));
        }
        const QString keyword = parser.value(kSearch);
        line.keyword = ToText(keyword);
        if (ToQString(line.keyword) != keyword) {
            return Refuse(QStringLiteral("the keyword has characters code page 936 cannot hold: ") +
                          Quoted(keyword));
        }
        bool ok = false;
        line.page = parser.value(kPage).toInt(&ok);
        if (!ok || line.page < 1) {
            return Refuse(QStringLiteral("--page needs a whole number of 1 or more, not ") +
                          Quoted(parser.value(kPage)));
        }
        if (parser.isSet(kPages)) {
            const int pages = parser.value(kPages).toInt(&ok);
            if (!ok || pages < 1 || pages > kMostPages) {
                return Refuse(QStringLiteral("--pages needs a whole number from 1 to %1, not ")
                                  .arg(kMostPages) +
                              Quoted(parser.value(kPages)));
            }
            line.pages = pages;
        }
        const QString problem = ReadSelection(parser, line.selection);
        if (!problem.isEmpty()) return Refuse(problem);
        line.resolve = parser.isSet(kResolve) || line.selection.NeedsShares();
    }
    if (share) {
        line.mode = RunMode::Share;
        const Checked<Text> detail =
            CheckAddressOption(parser.value(kShare), QStringLiteral("--share"), false);
        if (!detail.problem.isEmpty()) return Refuse(detail.problem);
        line.detailUrl = detail.value;
    }
    if (check) {
        line.mode = RunMode::Check;
        const QStringList links = parser.positionalArguments();
        if (links.isEmpty()) {
            return Refuse(
                QStringLiteral("--check needs share links, or '-' to read them from "
                               "standard input"));
        }
        for (const QString& link : links) {
            if (link.trimmed().isEmpty())
                return Refuse(QStringLiteral("--check was given an empty link"));
            line.checkLinks.push_back(link.toStdString());
        }
    }
    return line;
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments, const Text& defaultSite,
                             const ProxyEnvironment& environment,
                             const SavedConnectionReader& readSaved) {
    QCommandLineParser parser;
    AddOptions(parser);
    QStringList notices;
    CommandLine line = Parse(parser, arguments, defaultSite, environment, readSaved, notices);
    line.notices = notices;
    line.headless = parser.isSet(kSearch) || parser.isSet(kShare) || parser.isSet(kCheck) ||
                    parser.isSet(kClearHistory) || parser.isSet(kSources);
    return line;
}

QStringList ArgumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

}  // namespace trevolin
