// The command line: what each run does, the one line a refused run prints,
// and that nothing of it needs a display.

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "app/CommandLine.h"
#include "session/QtText.h"
#include "session/ServerList.h"
#include "tests/app/ClientProcess.h"
#include "tests/windows/AppTestSupport.h"

using namespace trevolin;
using namespace trevolin::testing;

Q_DECLARE_METATYPE(trevolin::RunMode)

namespace {

// The rules of a described site named `name`, as a file holds them.
QByteArray RulesNamed(const char* name) {
    return QByteArray("{\"name\": \"") + name +
           "\", \"root\": \"http://rules.example/\", \"search\": \"s?q={keyword}\", "
           "\"rows\": \"<a href=\\\"(?<link>[^\\\"]+)\\\">(?<title>[^<]+)</a>\", "
           "\"probe\": \"电影\"}";
}

}  // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

  public:
    // Files of rules for --site-rules, and an XDG_CONFIG_HOME whose sites
    // folder holds one that can be used and one that cannot.
    [[nodiscard]] QString RulesFile(const QString& name) const {
        return files_.path() + u'/' + name;
    }
    [[nodiscard]] QString ConfigHome() const { return files_.path() + Q("/config"); }

  private:
    QTemporaryDir files_;
    void Write(const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(text);
    }

  private slots:
    void initTestCase() {
        Write(RulesFile(Q("given.json")), RulesNamed("给定的站"));
        Write(RulesFile(Q("other.json")), RulesNamed("另一个站"));
        Write(RulesFile(Q("not-json.json")), "{\"name\": ");
        Write(RulesFile(Q("typo.json")),
              QByteArray(RulesNamed("错字的站")).replace("\"search\"", "\"serach\""));
        Write(ConfigHome() + Q("/trevolin/sites/a-saved.json"), RulesNamed("保存的站"));
        Write(ConfigHome() + Q("/trevolin/sites/b-bad.json"), "[]");
        Write(ConfigHome() + Q("/trevolin/sites/c-off.json"), RulesNamed("关掉的站"));
    }
    void refusedRuns_data();
    void refusedRuns();
    void helpAndVersionNeedNoDisplay();
    void parsedValues_data();
    void parsedValues();
    void selectionOptions_data();
    void selectionOptions();
    void sourceSelection_data();
    void sourceSelection();
    void settingRefusalsInAWindowRun();
    void refusedSettingShowsAMessageBox_data();
    void refusedSettingShowsAMessageBox();
};

void CommandLineTest::refusedRuns_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("firstErrLine");

    const auto row = [](const char* name, QStringList arguments, QString line,
                        QStringList environment = {}) {
        QTest::newRow(name) << arguments << environment << line;
    };
    row("no scheme", {"--site", "example.com"},
        "trevolin: --site needs an http:// or https:// address, not 'example.com'");
    row("ftp", {"--site", "ftp://example.com/"},
        "trevolin: --site needs an http:// or https:// address, not 'ftp://example.com/'");
    row("no host", {"--site", "http:///search/"},
        "trevolin: --site has no host in 'http:///search/'");
    row("blank in URL", {"--site", "http://exa mple.com/"},
        "trevolin: --site is not a valid address: 'http://exa mple.com/'");
    row("query on the root", {"--site", "http://example.com/?a=1"},
        "trevolin: --site must be the site's root, without '?' or '#': 'http://example.com/?a=1'");
    row("missing argument", {"--site"},
        "trevolin: Missing value after '--site'. See trevolin --help.");
    row("unknown option", {"--colour"}, "trevolin: Unknown option 'colour'. See trevolin --help.");
    row("stray argument", {"keyword"},
        "trevolin: unexpected argument 'keyword'. See trevolin --help.");
    row("page 0", {"--search", "abc", "--page", "0"},
        "trevolin: --page needs a whole number of 1 or more, not '0'");
    row("page not a number", {"--search", "abc", "--page", "two"},
        "trevolin: --page needs a whole number of 1 or more, not 'two'");
    row("page without search", {"--page", "2"}, "trevolin: --page only goes with --search");
    row("pages 0", {"--search", "abc", "--pages", "0"},
        "trevolin: --pages needs a whole number from 1 to 20, not '0'");
    row("pages 21", {"--search", "abc", "--pages", "21"},
        "trevolin: --pages needs a whole number from 1 to 20, not '21'");
    row("pages not a number", {"--search", "abc", "--pages", "2x"},
        "trevolin: --pages needs a whole number from 1 to 20, not '2x'");
    for (const char* option : {"--pages", "--match", "--cloud", "--status"}) {
        row((QString::fromLatin1(option) + Q(" without search")).toUtf8().constData(),
            {QString::fromLatin1(option), "2"},
            Q("trevolin: ") + QString::fromLatin1(option) + Q(" only goes with --search"));
    }
    row("unique without search", {"--unique"}, "trevolin: --unique only goes with --search");
    row("match without a word", {"--search", "abc", "--match", " - "},
        "trevolin: --match needs a word, not ' - '");
    // Without a rules file of the user's, the built-in net disks are all there is.
    const QStringList noUserRules{"XDG_CONFIG_HOME=/nonexistent-trevolin-config"};
    const QString cloudIds = Q(
        "baidu, quark, aliyun, tianyi, uc, 123pan, 115, xunlei, 139, pikpak, magnet, ed2k, other");
    row("unknown cloud", {"--search", "abc", "--cloud", "baidu,Quark"},
        Q("trevolin: --cloud has no net disk 'Quark'; the ids are ") + cloudIds, noUserRules);
    row("no cloud at all", {"--search", "abc", "--cloud", " , "},
        Q("trevolin: --cloud has no net disk ' , '; the ids are ") + cloudIds, noUserRules);
    row("unknown status", {"--search", "abc", "--status", "alive,ok"},
        "trevolin: --status has no state 'ok'; the states are alive, reachable, dead, needs-code, "
        "unknown");
    row("format without search or share", {"--format", "json"},
        "trevolin: --format only goes with --search or --share");
    row("unknown format", {"--search", "abc", "--format", "xml"},
        "trevolin: --format is tsv or json, not 'xml'");
    row("search and share", {"--search", "abc", "--share", "http://example.com/file/1.html"},
        "trevolin: --search and --share cannot be given together");
    // A search server's address may hold a password: the refusal says why,
    // never the address.
    row("pansou not over HTTP", {"--search", "abc", "--pansou", "ftp://reader:hunter2@127.0.0.1/"},
        "trevolin: --pansou is no server address: 只支持 http:// 或 https:// 开头的地址");
    row("pansou with a query", {"--sources", "--pansou", "http://reader:hunter2@127.0.0.1:8888/?a=1"},
        "trevolin: --pansou is no server address: 地址不能带 ? 后面的参数");
    row("pansou port out of range",
        {"--search", "abc", "--pansou", "http://127.0.0.1:8888/", "--pansou",
         "http://reader:hunter2@127.0.0.1:99999/"},
        "trevolin: --pansou is no server address: 端口不对");
    for (const char* option : {"--search", "--share"}) {
        row((Q("sources with ") + QString::fromLatin1(option)).toUtf8().constData(),
            {"--sources", QString::fromLatin1(option), "http://127.0.0.1:8888/file/1.html"},
            "trevolin: --sources cannot be given with --search, --share or --check");
    }
    row("sources with check", {"--sources", "--check", "https://pan.baidu.com/s/1a"},
        "trevolin: --sources cannot be given with --search, --share or --check");
    // A rules file named for the run that cannot be used is a bad argument,
    // said as the sites folder's bad files are.
    row("site rules not JSON", {"--search", "abc", "--site-rules", RulesFile(Q("not-json.json"))},
        "trevolin: not-json.json：不是有效的 JSON");
    row("site rules with a typo", {"--sources", "--site-rules", RulesFile(Q("typo.json"))},
        "trevolin: typo.json：未知的键 “serach”");
    row("site rules not there",
        {"--site-rules", RulesFile(Q("given.json")), "--site-rules", RulesFile(Q("missing.json"))},
        "trevolin: missing.json：无法读取");
    row("share not on the web", {"--share", "file:///etc/passwd"},
        "trevolin: --share needs an http:// or https:// address, not 'file:///etc/passwd'");
    row("keyword outside code page 936", {"--search", "caf\u00e9 \U0001F600"},
        "trevolin: the keyword has characters code page 936 cannot hold: 'caf\u00e9 \U0001F600'");
    // Every proxy setting is checked whole at start, from --proxy and from
    // each variable, and refused naming where it came from and why.
    const auto proxyRow = [&row](const char* name, const char* value, const char* why) {
        const QString given = QString::fromUtf8(value);
        row((QString::fromLatin1(name) + Q(" (--proxy)")).toUtf8().constData(), {"--proxy", given},
            Q("trevolin: --proxy is '") + given + Q("': ") + QString::fromLatin1(why) +
                Q("; give HOST:PORT of an HTTP proxy"));
        for (const char* variable : {"http_proxy", "HTTPS_PROXY", "all_proxy"}) {
            row((QString::fromLatin1(name) + Q(" (") + QString::fromLatin1(variable) + Q(")"))
                    .toUtf8()
                    .constData(),
                {},
                Q("trevolin: ") + QString::fromLatin1(variable) + Q(" is '") + given + Q("': ") +
                    QString::fromLatin1(why) + Q("; mend it or give --proxy HOST:PORT"),
                {QString::fromLatin1(variable) + Q("=") + given});
        }
    };
    proxyRow("no port", "proxy.example", "it has no port");
    proxyRow("empty port", "http://proxy.example:/", "it has no port");
    proxyRow("port 0", "proxy.example:0", "its port is not a number from 1 to 65535");
    proxyRow("port 99999", "proxy.example:99999", "its port is not a number from 1 to 65535");
    proxyRow("port abc", "proxy.example:abc", "its port is not a number from 1 to 65535");
    proxyRow("socks", "socks5://proxy.example:1080", "only http:// proxies can be used");
    proxyRow("https proxy", "https://proxy.example:443", "only http:// proxies can be used");
    proxyRow("blank", " ", "its host is not a valid name or address");
    proxyRow("host with a blank", "proxy example:3128", "its host is not a valid name or address");
    proxyRow("bare IPv6", "::1:3128", "its host is not a valid name or address");
    proxyRow("bad IPv6", "[::g]:3128", "its host is not a valid name or address");
    proxyRow("path", "proxy.example:3128/path", "a proxy address has no path");
    proxyRow("Chinese in the setting", "http://代理.例:80/路径", "a proxy address has no path");
    proxyRow("blank in the user name", "http://us er:p@ss@127.0.0.1:3128",
             "its user name or password holds a blank or control character (write a blank as %20)");
    proxyRow("tab in the password", "user:p\tss@proxy.example:3128",
             "its user name or password holds a blank or control character (write a blank as %20)");
    // A site or proxy whose host has no ASCII (xn--) form, or that is too
    // long to be an address, is refused before anything else is looked at.
    const QString overlongLabel = QString(70, QChar(0x4F8B)) + Q(".com");
    row("site host with no ASCII form", {"--site", Q("http://") + overlongLabel + Q("/")},
        Q("trevolin: --site has a host with no ASCII (xn--) form: 'http://") + overlongLabel +
            Q("/'"));
    row("proxy host with no ASCII form", {"--proxy", overlongLabel + Q(":3128")},
        Q("trevolin: --proxy is '") + overlongLabel +
            Q(":3128': its host has no ASCII (xn--) form; give HOST:PORT of an HTTP proxy"));
    const QString longSite = Q("http://a.example/") + QString(2032, u'a');
    row("site too long", {"--site", longSite},
        "trevolin: --site is longer than 2048 characters (2049)");
    const QString longProxy = Q("proxy.example:3128/") + QString(3000, u'a');
    row("proxy too long", {"--proxy", longProxy},
        Q("trevolin: --proxy is '") + longProxy.first(80) +
            Q("…': it is longer than 2048 characters; give HOST:PORT of an HTTP proxy"));
}

// Each refused run says why in one line, exits 2 and opens no window: there
// is no display to open one on.
void CommandLineTest::refusedRuns() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(QString, firstErrLine);
    const ClientRun run = RunClient(arguments, environment);
    QVERIFY(!run.crashed);
    QCOMPARE(run.FirstErrLine(), firstErrLine);
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
    QCOMPARE(run.exitCode, kExitBadCommandLine);
    QVERIFY(run.out.isEmpty());
}

void CommandLineTest::helpAndVersionNeedNoDisplay() {
    const ClientRun help = RunClient({"--help"});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.err.isEmpty());
    QCOMPARE(help.OutLines().value(0), Q("Usage: trevolin [options] [LINK...]"));
    for (const char* option :
         {"--site <URL>", "--pansou <URL>", "--site-rules <FILE>", "--sources",
          "--proxy <HOST:PORT>", "--search <KEYWORD>", "--page <N>", "--pages <N>",
          "--match <WORDS>", "--cloud <ID[,ID]>", "--status <STATUS[,STATUS]>", "--unique",
          "--format <tsv|json>", "--resolve", "--share <DETAIL_URL>", "--check", "--version"}) {
        QVERIFY2(help.out.contains(QString::fromLatin1(option)), option);
    }

    const ClientRun version = RunClient({"--version"});
    QCOMPARE(version.exitCode, 0);
    QVERIFY(version.err.isEmpty());
    const QStringList lines = version.OutLines();
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], Q("trevolin 1.0"));
    QCOMPARE(lines[1], Q("Qt ") + QString::fromLatin1(qVersion()));
    QVERIFY(lines[2].startsWith(Q("libcurl ")) && lines[2].contains(QLatin1Char('.')));
    QVERIFY(lines[3].startsWith(Q("PCRE2 10.")));
}

void CommandLineTest::parsedValues_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<RunMode>("mode");
    QTest::addColumn<QString>("siteRoot");
    QTest::addColumn<QString>("fixedProxy");
    QTest::addColumn<bool>("fromEnvironment");

    const QString builtIn = Q("http://127.0.0.1:8930/");
    QTest::newRow("nothing") << QStringList{"trevolin"} << RunMode::Window << builtIn << QString()
                             << true;
    QTest::newRow("closing slash added")
        << QStringList{"trevolin", "--site", "https://example.com"} << RunMode::Window
        << Q("https://example.com/") << QString() << true;
    QTest::newRow("path kept, slash added")
        << QStringList{"trevolin", "--site", "HTTP://example.com:8080/mirror"} << RunMode::Window
        << Q("HTTP://example.com:8080/mirror/") << QString() << true;
    QTest::newRow("slash not doubled")
        << QStringList{"trevolin", "--site", "http://example.com/a/"} << RunMode::Window
        << Q("http://example.com/a/") << QString() << true;
    QTest::newRow("proxy given") << QStringList{"trevolin", "--proxy", "10.0.0.1:3128"}
                                 << RunMode::Window << builtIn << Q("10.0.0.1:3128") << false;
    QTest::newRow("proxy as URL") << QStringList{"trevolin", "--proxy", "http://[::1]:3128/"}
                                  << RunMode::Window << builtIn << Q("[::1]:3128") << false;
    QTest::newRow("proxy with credentials")
        << QStringList{"trevolin", "--proxy", "user:p@ss@proxy.example:8080"} << RunMode::Window
        << builtIn << Q("user:p@ss@proxy.example:8080") << false;
    QTest::newRow("proxy with an encoded blank")
        << QStringList{"trevolin", "--proxy", "us%20er:pw@proxy.example:8080"} << RunMode::Window
        << builtIn << Q("us%20er:pw@proxy.example:8080") << false;
    // A name beyond ASCII goes on as its xn-- form, which libcurl can load.
    QTest::newRow("international site")
        << QStringList{"trevolin", "--site", "http://例子.测试"} << RunMode::Window
        << Q("http://xn--fsqu00a.xn--0zwm56d/") << QString() << true;
    QTest::newRow("international proxy")
        << QStringList{"trevolin", "--proxy", "http://代理.例子:3128/"} << RunMode::Window
        << builtIn << Q("xn--mnq481g.xn--fsqu00a:3128") << false;
    QTest::newRow("search") << QStringList{"trevolin", "--search", "C语言", "--site",
                                           "http://a.example"}
                            << RunMode::Search << Q("http://a.example/") << QString() << true;
    QTest::newRow("share") << QStringList{"trevolin", "--share", "http://a.example/file/1.html"}
                           << RunMode::Share << builtIn << QString() << true;
    QTest::newRow("check") << QStringList{"trevolin", "--check", "https://pan.baidu.com/s/1a", "-"}
                           << RunMode::Check << builtIn << QString() << true;
}

// What a run is given: the site root always ends in "/", and the
// environment is consulted only without --proxy.
void CommandLineTest::parsedValues() {
    QFETCH(QStringList, arguments);
    QFETCH(RunMode, mode);
    QFETCH(QString, siteRoot);
    QFETCH(QString, fixedProxy);
    QFETCH(bool, fromEnvironment);
    const ProxyEnvironment environment{.httpProxy = "env.example:3128"};
    const CommandLine line = ParseCommandLine(arguments, "http://127.0.0.1:8930/", environment);
    QCOMPARE(line.mode, mode);
    QCOMPARE(ToQString(line.siteRoot), siteRoot);
    QCOMPARE(ToQString(line.proxy.fixed), fixedProxy);
    QCOMPARE(line.proxy.fromEnvironment, fromEnvironment);
    QCOMPARE(line.proxy.environment.httpProxy.has_value(), fromEnvironment);
}

void CommandLineTest::selectionOptions_data() {
    QTest::addColumn<QStringList>("options");  // after --search abc
    QTest::addColumn<int>("pages");            // 0: not given
    QTest::addColumn<bool>("resolve");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<QStringList>("clouds");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<bool>("unique");
    const QStringList none;
    QTest::newRow("nothing") << none << 0 << false << none << none << none << none << false;
    QTest::newRow("pages") << QStringList{"--pages", "20"} << 20 << false << none << none << none
                           << none << false;
    QTest::newRow("words") << QStringList{"--match", "Linux  教程 -视频"} << 0 << false
                           << QStringList{"Linux", "教程"} << QStringList{"视频"} << none << none
                           << false;
    QTest::newRow("a word left out as the value")
        << QStringList{"--match", "-视频"} << 0 << false << none << QStringList{"视频"} << none
        << none << false;
    QTest::newRow("clouds imply resolve")
        << QStringList{"--cloud", "quark, baidu"} << 0 << true << none << none
        << QStringList{"quark", "baidu"} << none << false;
    QTest::newRow("states imply resolve")
        << QStringList{"--status", "alive,needs-code"} << 0 << true << none << none << none
        << QStringList{"alive", "needs-code"} << false;
    QTest::newRow("unique implies resolve") << QStringList{"--unique", "--pages", "3"} << 3 << true
                                            << none << none << none << none << true;
}

// What --pages and the options that choose rows give the run.
void CommandLineTest::selectionOptions() {
    QFETCH(QStringList, options);
    QFETCH(int, pages);
    QFETCH(bool, resolve);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    QFETCH(QStringList, clouds);
    QFETCH(QStringList, statuses);
    QFETCH(bool, unique);
    const CommandLine line = ParseCommandLine(QStringList{"trevolin", "--search", "abc"} + options,
                                              "http://127.0.0.1:8930/", {});
    QCOMPARE(line.mode, RunMode::Search);
    const HeadlessJob job = line.Job();
    QCOMPARE(job.pages.value_or(0), pages);
    QCOMPARE(job.resolve, resolve);
    QCOMPARE(job.selection.words.present, present);
    QCOMPARE(job.selection.words.absent, absent);
    QCOMPARE(job.selection.clouds, clouds);
    QCOMPARE(job.selection.statuses, statuses);
    QCOMPARE(job.selection.unique, unique);
}

void CommandLineTest::sourceSelection_data() {
    QTest::addColumn<QStringList>("options");  // after --search abc
    QTest::addColumn<QString>("siteRoot");
    QTest::addColumn<QStringList>("servers");  // their names, in order
    QTest::addColumn<bool>("sourcesNamed");
    QTest::addColumn<QStringList>("described");  // the described sites' names, in order
    const QString saved = Q("http://saved.example/");
    const QString given = Q("http://given.example/");
    QTest::newRow("nothing named: the saved site, the saved servers and described sites that are on")
        << QStringList{} << saved << QStringList{"http://on.example:8888/", "http://login.example/"}
        << false << QStringList{"保存的站"};
    QTest::newRow("--site alone leaves the saved servers and described sites out")
        << QStringList{"--site", given} << given << QStringList{} << true << QStringList{};
    QTest::newRow("--pansou alone leaves the site out")
        << QStringList{"--pansou", "http://reader:hunter2@given.example:8888/api-prefix"}
        << QString() << QStringList{"http://given.example:8888/api-prefix/"} << true
        << QStringList{};
    QTest::newRow("both named") << QStringList{"--pansou", "http://a.example/",   "--site", given,
                                               "--pansou", "https://b.example:9/"}
                                << given << QStringList{"http://a.example/", "https://b.example:9/"}
                                << true << QStringList{};
    QTest::newRow("--site-rules alone leaves the site and the servers out")
        << QStringList{"--site-rules", RulesFile(Q("given.json"))} << QString() << QStringList{}
        << true << QStringList{"给定的站"};
    QTest::newRow("--site-rules twice beside --pansou")
        << QStringList{"--site-rules", RulesFile(Q("given.json")), "--pansou", "http://a.example/",
                       "--site-rules", RulesFile(Q("other.json"))}
        << QString() << QStringList{"http://a.example/"} << true
        << QStringList{"给定的站", "另一个站"};
}

// Which sources a run asks: exactly those the command line names, else
// what 设置 saved and the sites folder holds, where a file that cannot be
// used is said and left out.
void CommandLineTest::sourceSelection() {
    QFETCH(QStringList, options);
    QFETCH(QString, siteRoot);
    QFETCH(QStringList, servers);
    QFETCH(bool, sourcesNamed);
    QFETCH(QStringList, described);
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", ConfigHome().toUtf8());
    const auto restore = qScopeGuard([&configHome] {
        if (configHome.isNull()) {
            qunsetenv("XDG_CONFIG_HOME");
        } else {
            qputenv("XDG_CONFIG_HOME", configHome);
        }
    });
    const SavedConnectionReader readSaved = [this] {
        return SavedConnection{"http://saved.example/", {},
                               ServersJson({{Q("http://on.example:8888/"), true, {}},
                                            {Q("http://off.example/"), false, {}},
                                            {Q("http://login.example/"), true, Q("reader")}}),
                               "[\"" + (ConfigHome() + Q("/trevolin/sites/c-off.json")).toStdString() +
                                   "\"]"};
    };
    for (const char* mode : {"--search", "--sources"}) {
        QStringList arguments{"trevolin", QString::fromLatin1(mode)};
        if (QByteArray(mode) == "--search") arguments.append(Q("abc"));
        const CommandLine line =
            ParseCommandLine(arguments + options, "http://127.0.0.1:8930/", {}, readSaved);
        QCOMPARE(line.mode, QByteArray(mode) == "--search" ? RunMode::Search : RunMode::Sources);
        QCOMPARE(ToQString(line.siteRoot), siteRoot);
        QStringList names;
        for (const std::shared_ptr<Source>& server : line.servers)
            names.append(QString::fromStdString(server->Name()));
        QCOMPARE(names, servers);
        QCOMPARE(line.sourcesNamed, sourcesNamed);
        QStringList describedNames;
        for (const SiteRules& rules : line.siteRules)
            describedNames.append(QString::fromStdString(rules.name));
        QCOMPARE(describedNames, described);
        QCOMPARE(line.notices, sourcesNamed ? QStringList{}
                                            : QStringList{"trevolin: b-bad.json：不是 JSON 对象"});
    }
    // A login given in the address goes with the server, kept out of its name.
    const CommandLine withLogin =
        ParseCommandLine({"trevolin", "--sources", "--pansou", "http://reader:p%40ss@a.example/"},
                         "http://127.0.0.1:8930/", {}, readSaved);
    QCOMPARE(withLogin.serverAddresses.size(), std::size_t{1});
    QCOMPARE(withLogin.serverAddresses[0].user, std::string("reader"));
    QCOMPARE(withLogin.serverAddresses[0].password, std::string("p@ss"));
}

// What the message box of a window run says: where the setting came from,
// its value and why, in the window's language; a headless run has no box.
void CommandLineTest::settingRefusalsInAWindowRun() {
    const CommandLine fromVariable =
        ParseCommandLine({"trevolin"}, "http://127.0.0.1:8930/",
                         ProxyEnvironment{.httpProxy = "socks5://p.example:1080"});
    QCOMPARE(fromVariable.mode, RunMode::Refused);
    QVERIFY(!fromVariable.headless);
    QCOMPARE(
        fromVariable.windowMessage,
        Q("代理设置有误，无法启动：\nhttp_proxy = socks5://p.example:1080\n只能使用 http:// 代理"));
    const CommandLine fromOption =
        ParseCommandLine({"trevolin", "--proxy", "p.example:99999"}, "http://127.0.0.1:8930/", {});
    QCOMPARE(
        fromOption.windowMessage,
        Q("代理设置有误，无法启动：\n--proxy = p.example:99999\n端口号须为 1 到 65535 之间的数字"));
    const CommandLine headless = ParseCommandLine({"trevolin", "--search", "x", "--proxy", "p"},
                                                  "http://127.0.0.1:8930/", {});
    QCOMPARE(headless.mode, RunMode::Refused);
    QVERIFY(headless.headless);

    // A site that cannot be used is said the same way.
    const CommandLine site =
        ParseCommandLine({"trevolin", "--site", "ftp://x"}, "http://127.0.0.1:8930/", {});
    QCOMPARE(site.mode, RunMode::Refused);
    QCOMPARE(site.windowMessage,
             Q("站点设置有误，无法启动：\n--site = ftp://x\n须以 http:// 或 https:// 开头"));
    // A value too long for the box is cut short there.
    const QString longSite = Q("http://a.example/") + QString(3000, u'a');
    QCOMPARE(ParseCommandLine({"trevolin", "--site", longSite}, "http://127.0.0.1:8930/", {})
                 .windowMessage,
             Q("站点设置有误，无法启动：\n--site = ") + longSite.first(80) +
                 Q("…\n地址过长，最多 2048 个字符"));
    // Other refusals are for a terminal, where the line is seen.
    QVERIFY(ParseCommandLine({"trevolin", "--colour"}, "http://127.0.0.1:8930/", {})
                .windowMessage.isEmpty());
}

void CommandLineTest::refusedSettingShowsAMessageBox_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("variable");  // NAME=value, or empty
    QTest::addColumn<QByteArray>("said");   // what stderr names
    QTest::newRow("proxy variable")
        << QStringList{} << Q("http_proxy=socks5://p.example:1080") << QByteArray("http_proxy");
    QTest::newRow("--proxy") << QStringList{"--proxy", "foo"} << QString() << QByteArray("--proxy");
    QTest::newRow("--site") << QStringList{"--site", "ftp://x"} << QString()
                            << QByteArray("--site");
}

// Started with a display, a window run with a bad proxy or site waits on its
// message box instead of vanishing; it still exits 2, and a logout ends it.
void CommandLineTest::refusedSettingShowsAMessageBox() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, variable);
    QFETCH(QByteArray, said);
    QProcessEnvironment environment = HeadlessEnvironment();
    environment.insert(Q("QT_QPA_PLATFORM"), Q("offscreen"));
    if (!variable.isEmpty()) {
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TREVOLIN_CLIENT), arguments);
    QVERIFY(process.waitForStarted());
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += process.readAllStandardError()).contains(said), 5000);
    QVERIFY(!process.waitForFinished(500));  // the box waits for the user
    process.terminate();
    QVERIFY(process.waitForFinished(2000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), kExitBadCommandLine);
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
