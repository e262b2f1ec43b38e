#include "cli/HeadlessSearch.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "member/MemberPages.h"
#include "search/Paging.h"
#include "search/ResultPage.h"
#include "session/QtText.h"
#include "shares/Clouds.h"
#include "shares/ShareCheck.h"
#include "store/Store.h"
#include "text/CodePage.h"
#include "text/TextOps.h"
#include "web/WebAccess.h"

namespace trevolin {
namespace {

// As many detail pages at once as the window loads from the site, and as
// many checks at once towards one cloud host as the window makes.
constexpr int kSiteLoadsAtOnce = 4;
constexpr int kChecksPerHostAtOnce = 2;
constexpr int kChecksAtOnce = 8;

// What a row's detail page and check gave, as printed.
struct ResolvedShare {
    QString share;  // the link as it opens
    QString code;
    QString cloud;   // id
    QString status;  // verdict id
};

// A result row as printed. The only place that knows how a row's fields
// become output text.
struct PrintedRow {
    QString title;
    QString detailUrl;  // absolute
    QString memberUrl;  // absolute
    std::optional<ResolvedShare> resolved;
};

PrintedRow ToPrintedRow(const ResultRow& row, const Text& siteRoot) {
    return {ToQString(row.title), ToQString(siteRoot + LinkText(row.detailLink)),
            ToQString(siteRoot + LinkText(row.memberLink)), std::nullopt};
}

// Runs work(i) for every i below keys.size() on a few threads: at most
// `perKey` at once of one key, `workers` in all, earlier ones first.
void RunSpread(const std::vector<std::string>& keys, int perKey, int workers,
               const std::function<void(std::size_t)>& work) {
    std::mutex mutex;
    std::condition_variable freed;
    std::vector<bool> taken(keys.size(), false);
    std::size_t left = keys.size();
    std::map<std::string, int> busy;
    const auto worker = [&] {
        std::unique_lock lock(mutex);
        while (left > 0) {
            std::size_t next = keys.size();
            for (std::size_t i = 0; i < keys.size() && next == keys.size(); ++i) {
                if (!taken[i] && busy[keys[i]] < perKey) next = i;
            }
            if (next == keys.size()) {
                freed.wait(lock);
                continue;
            }
            taken[next] = true;
            --left;
            ++busy[keys[next]];
            lock.unlock();
            work(next);
            lock.lock();
            --busy[keys[next]];
            freed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(workers), keys.size());
    for (std::size_t i = 0; i < count; ++i) threads.emplace_back(worker);
    for (std::thread& thread : threads) thread.join();
}

// The verdicts of `links` with their codes, at most two checks at once per
// host they talk to. A link with a fresh verdict in the store is not checked;
// every new verdict is kept there.
std::vector<ShareVerdict> CheckAll(const std::vector<Text>& links, const std::vector<Text>& codes,
                                   const ProxyChoice& proxy, Store* store) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    std::vector<ShareVerdict> verdicts(links.size());
    std::vector<std::size_t> toCheck;
    std::vector<std::string> hosts;
    for (std::size_t i = 0; i < links.size(); ++i) {
        if (store != nullptr && !links[i].empty()) {
            if (const std::optional<StoredVerdict> known = store->FreshVerdict(links[i], now)) {
                verdicts[i] = {known->verdict, known->why};
                continue;
            }
        }
        toCheck.push_back(i);
        hosts.push_back(CheckHostOf(links[i]));
    }
    RunSpread(hosts, kChecksPerHostAtOnce, kChecksAtOnce, [&](std::size_t j) {
        const std::size_t i = toCheck[j];
        verdicts[i] = CheckShare(links[i], codes[i], nullptr, proxy);
    });
    if (store != nullptr) {
        for (const std::size_t i : toCheck) {
            if (!links[i].empty()) {
                store->SaveVerdict(links[i], {verdicts[i].verdict, verdicts[i].why, now});
            }
        }
    }
    return verdicts;
}

// Each row's detail page loaded, unless the store knows its share, and its
// share link checked.
void Resolve(std::vector<PrintedRow>& rows, const std::vector<Text>& detailUrls,
             const ProxyChoice& proxy, Store* store) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    std::vector<DetailPage> pages(detailUrls.size());
    std::vector<std::size_t> toLoad;
    for (std::size_t i = 0; i < detailUrls.size(); ++i) {
        const std::optional<StoredShare> known =
            store != nullptr ? store->FreshShare(detailUrls[i], now) : std::nullopt;
        if (!known) {
            toLoad.push_back(i);
            continue;
        }
        pages[i].ok = true;
        pages[i].shareLink = known->link;
        pages[i].openLink = known->openLink;
        pages[i].code = known->code;
        pages[i].cloud = known->cloud;
    }
    RunSpread(std::vector<std::string>(toLoad.size(), "site"), kSiteLoadsAtOnce, kSiteLoadsAtOnce,
              [&](std::size_t j) {
                  const std::size_t i = toLoad[j];
                  pages[i] = LoadDetailPage(detailUrls[i], nullptr, proxy);
              });
    if (store != nullptr) {
        for (const std::size_t i : toLoad) {
            const DetailPage& page = pages[i];
            if (page.shareLink.empty()) continue;
            store->SaveShare(detailUrls[i],
                             {page.shareLink, page.openLink, page.code, page.cloud, now});
        }
    }
    std::vector<Text> links;
    std::vector<Text> codes;
    for (const DetailPage& page : pages) {
        links.push_back(page.openLink);
        codes.push_back(page.code);
    }
    const std::vector<ShareVerdict> verdicts = CheckAll(links, codes, proxy, store);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const DetailPage& page = pages[i];
        rows[i].resolved = ResolvedShare{
            ToQString(page.openLink), ToQString(page.code), QString::fromStdString(page.cloud),
            QString::fromLatin1(
                VerdictId(page.shareLink.empty() ? Verdict::Unknown : verdicts[i].verdict))};
    }
}

// A tab or line break inside a cell would split the row; a blank stands in.
QString TsvCell(QString cell) {
    for (QChar& c : cell) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return cell;
}

std::string Tsv(const Text& count, const std::vector<PrintedRow>& rows) {
    QString out = ToQString(count) + QLatin1Char('\n');
    for (const PrintedRow& row : rows) {
        out += TsvCell(row.title) + QLatin1Char('\t') + TsvCell(row.detailUrl) + QLatin1Char('\t') +
               TsvCell(row.memberUrl);
        if (row.resolved) {
            for (const QString* cell : {&row.resolved->share, &row.resolved->code,
                                        &row.resolved->cloud, &row.resolved->status}) {
                out += QLatin1Char('\t') + TsvCell(*cell);
            }
        }
        out += QLatin1Char('\n');
    }
    return out.toStdString();
}

std::string Json(const Text& count, int page, const std::vector<PrintedRow>& rows) {
    QJsonArray array;
    for (const PrintedRow& row : rows) {
        QJsonObject object{{QStringLiteral("title"), row.title},
                           {QStringLiteral("detail"), row.detailUrl},
                           {QStringLiteral("member"), row.memberUrl}};
        if (row.resolved) {
            object.insert(QStringLiteral("share"), row.resolved->share);
            object.insert(QStringLiteral("code"), row.resolved->code);
            object.insert(QStringLiteral("cloud"), row.resolved->cloud);
            object.insert(QStringLiteral("status"), row.resolved->status);
        }
        array.append(object);
    }
    const QJsonObject document{{QStringLiteral("count"), TextToNumber(count)},
                               {QStringLiteral("page"), page},
                               {QStringLiteral("rows"), array}};
    return QJsonDocument(document).toJson(QJsonDocument::Indented).toStdString();
}

HeadlessResult Failed(const Text& why, const Text& detail = {}) {
    const std::string more = detail.empty() ? "" : " (" + Cp936ToUtf8(detail) + ")";
    return {1, {}, "trevolin: " + Cp936ToUtf8(why) + more + "\n"};
}

HeadlessResult Search(const HeadlessJob& line) {
    // The URL the window asks for when it searches and then jumps to the page.
    Paging paging(line.siteRoot);
    PageRequest request = paging.Search(line.keyword);
    if (line.page > 1) request = *paging.Jump(line.keyword, IntegerToText(line.page));

    const ResultPage page = LoadResultPage(request.url, nullptr, line.proxy);
    if (!page.ok) return Failed(page.errorText, page.errorDetail);
    std::vector<PrintedRow> rows;
    rows.reserve(page.rows.size());
    for (const ResultRow& row : page.rows) rows.push_back(ToPrintedRow(row, line.siteRoot));
    if (line.resolve) {
        // A complaint about the user's rules file comes before anything loads.
        (void)ProcessCloudRules();
        std::vector<Text> detailUrls;
        for (const ResultRow& row : page.rows)
            detailUrls.push_back(line.siteRoot + LinkText(row.detailLink));
        Resolve(rows, detailUrls, line.proxy, line.store.get());
    }
    const Text count = ResultCount(page.countText);
    return {0,
            line.format == OutputFormat::Json ? Json(count, request.page, rows) : Tsv(count, rows),
            {}};
}

HeadlessResult Share(const HeadlessJob& line) {
    const DetailPage page = LoadDetailPage(line.detailUrl, nullptr, line.proxy);
    if (!page.ok) return Failed(page.errorText, page.errorDetail);
    const Text& link = page.shareLink;
    if (link.empty()) return Failed("the page holds no share link");
    // What the window would refuse to open is not handed on either.
    if (!IsWebLink(link)) return Failed("the page's share link is not a web address: " + link);
    if (line.format == OutputFormat::Json) {
        const QJsonObject document{{QStringLiteral("share"), ToQString(page.openLink)},
                                   {QStringLiteral("code"), ToQString(page.code)},
                                   {QStringLiteral("cloud"), QString::fromStdString(page.cloud)}};
        return {0, QJsonDocument(document).toJson(QJsonDocument::Indented).toStdString(), {}};
    }
    return {0, Cp936ToUtf8(page.openLink) + "\n", {}};
}

// The links as given, with each "-" replaced by the lines of standard input.
std::vector<std::string> GivenLinks(const std::vector<std::string>& arguments) {
    std::vector<std::string> links;
    for (const std::string& argument : arguments) {
        if (argument != "-") {
            links.push_back(QString::fromStdString(argument).trimmed().toStdString());
            continue;
        }
        std::string line;
        while (std::getline(std::cin, line)) {
            const QString link = QString::fromUtf8(line).trimmed();
            if (!link.isEmpty()) links.push_back(link.toStdString());
        }
    }
    return links;
}

HeadlessResult Check(const HeadlessJob& line) {
    (void)ProcessCloudRules();
    const std::vector<std::string> given = GivenLinks(line.checkLinks);
    std::vector<Text> links;
    for (const std::string& link : given) links.push_back(Utf8ToCp936(link));
    const std::vector<ShareVerdict> verdicts =
        CheckAll(links, std::vector<Text>(links.size()), line.proxy, line.store.get());
    HeadlessResult result;
    for (std::size_t i = 0; i < links.size(); ++i) {
        result.out += std::string(VerdictId(verdicts[i].verdict)) + "\t" +
                      CloudOfLink(links[i]).id + "\t" +
                      QString::fromStdString(given[i])
                          .replace(QLatin1Char('\t'), QLatin1Char(' '))
                          .toStdString() +
                      "\n";
        if (verdicts[i].verdict == Verdict::Unknown) result.exitCode = 1;
    }
    return result;
}

}  // namespace

HeadlessResult RunHeadless(const HeadlessJob& line) {
    switch (line.kind) {
        case HeadlessJob::Kind::Share:
            return Share(line);
        case HeadlessJob::Kind::Check:
            return Check(line);
        case HeadlessJob::Kind::Search:
            break;
    }
    return Search(line);
}

}  // namespace trevolin
