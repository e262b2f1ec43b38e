#include "cli/HeadlessSearch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <set>

#include "cli/PageSpan.h"
#include "cli/ResultPages.h"
#include "cli/ServerAnswers.h"
#include "member/MemberPages.h"
#include "search/Paging.h"
#include "search/ResultPage.h"
#include "session/QtText.h"
#include "session/ServerRows.h"
#include "session/ShareBatch.h"
#include "shares/Clouds.h"
#include "shares/ExtractionCode.h"
#include "shares/ShareCheck.h"
#include "sources/DescribedSite.h"
#include "sources/SiteSource.h"
#include "text/CodePage.h"
#include "text/TextOps.h"
#include "web/WebAccess.h"

namespace trevolin {
namespace {

// What a row's detail page and check gave, as printed.
struct PrintedShare {
    QString share;  // the link as it opens
    QString code;
    QString cloud;   // id
    QString status;  // verdict id
    QString reason;  // why it is not alive, in the words --check gives on stderr
};

// A result row as printed. The only place that knows how a row's fields
// become output text.
struct PrintedRow {
    QString title;
    QString detailUrl;  // absolute
    QString memberUrl;  // absolute
    int page = 1;       // the result page it was listed on
    std::optional<PrintedShare> resolved;
    Text detailRequest;  // the detail page's address as it goes on the wire
    // Reads the share from the detail page; null for a row whose source gave
    // its share.
    std::shared_ptr<Source> detailSource;
    // A server's row, or a described site's that links to the share itself:
    // its share is known without a detail page, and only its verdict is asked for.
    bool fromServer = false;
    bool paged = true;  // listed on a result page of a source with pages
    QString source = QStringLiteral("site");
    QString time;  // RFC 3339; empty when none is known
    Text code;     // the code the server gave beside the link
};

// A row of a source other than the site: a server's, or a described site's
// (`page` is then the result page it was listed on, and `source` reads its
// detail page).
PrintedRow ToPrintedRow(const SourceRow& row, const QString& name,
                        const std::shared_ptr<Source>& source = {}, int page = 0) {
    PrintedRow printed;
    printed.title = QString::fromStdString(row.title);
    printed.memberUrl = QString::fromStdString(row.origin);
    printed.source = name;
    printed.time = ServerRowTime(row.timeMs);
    printed.paged = page > 0;
    printed.page = page;
    if (!row.detailLink.empty()) {
        printed.detailUrl = ToQString(row.detailLink);
        printed.detailRequest = row.detailLink;
        printed.detailSource = source;
        return printed;
    }
    printed.detailUrl = ToQString(row.shareLink);  // the window's 资源分享地址 column
    printed.fromServer = true;
    printed.code = row.code;
    const Text openLink = LinkToOpen(row.shareLink, row.code);
    printed.detailRequest = openLink;
    printed.resolved = PrintedShare{ToQString(openLink), ToQString(row.code),
                                    QString::fromStdString(CloudOfServerRow(row).id), {}, {}};
    return printed;
}

PrintedRow ToPrintedRow(const ResultRow& row, const Text& siteRoot, int page,
                        const std::shared_ptr<Source>& site) {
    PrintedRow printed;
    printed.detailSource = site;
    printed.title = ToQString(row.title);
    printed.detailUrl = ToQString(siteRoot + LinkText(row.detailLink));
    printed.memberUrl = ToQString(siteRoot + LinkText(row.memberLink));
    printed.page = page;
    printed.detailRequest = siteRoot + LinkText(row.detailLink);
    return printed;
}

PrintedShare ToPrintedShare(const ShareBatch::Resolved& resolved) {
    const QString unknown = QString::fromLatin1(VerdictId(Verdict::Unknown));
    const DetailAnswer& detail = resolved.detail;
    if (!detail.share) {
        // What the window says of such a row.
        const QString reason =
            detail.pageLoaded ? QStringLiteral("详情页中没有分享链接")
                              : QStringLiteral("详情页加载失败：") + ToQString(detail.errorText);
        return {{}, {}, {}, unknown, reason};
    }
    const ResolvedShare& share = *detail.share;
    const Verdict verdict = resolved.verdict ? resolved.verdict->verdict : Verdict::Unknown;
    const QString why = resolved.verdict ? resolved.verdict->why : QString();
    return {ToQString(share.openLink), ToQString(share.code), QString::fromStdString(share.cloud),
            QString::fromLatin1(VerdictId(verdict)),
            why.isEmpty() ? QString::fromUtf8(VerdictName(verdict)) : why};
}

// A tab or line break inside a cell would split the row, and a NUL would
// end the output where a shell reads it: a blank stands in for every
// control character.
QString TsvCell(QString cell) {
    for (QChar& c : cell) {
        if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
    }
    return cell;
}

// How a source of a --search run did, for the JSON object's "sources".
struct PrintedSource {
    QString name;
    bool ok = true;
    int count = 0;
    QString error;
};

// What the printed rows hold besides their own fields: their shares (the
// rows were resolved), and, in a run with a server or a described site,
// their sources.
struct PrintedColumns {
    bool shares = false;
    bool sources = false;
};

std::string Tsv(const Text& count, const std::vector<PrintedRow>& rows, PrintedColumns columns) {
    QString out = ToQString(count) + QLatin1Char('\n');
    for (const PrintedRow& row : rows) {
        out += TsvCell(row.title) + QLatin1Char('\t') + TsvCell(row.detailUrl) + QLatin1Char('\t') +
               TsvCell(row.memberUrl);
        if (columns.shares && row.resolved) {
            for (const QString* cell : {&row.resolved->share, &row.resolved->code,
                                        &row.resolved->cloud, &row.resolved->status}) {
                out += QLatin1Char('\t') + TsvCell(*cell);
            }
        }
        if (columns.sources) {
            out += QLatin1Char('\t') + TsvCell(row.source) + QLatin1Char('\t') + TsvCell(row.time);
        }
        out += QLatin1Char('\n');
    }
    return out.toStdString();
}

// `rowPages`: each row names its page, as a run over several pages does.
// `sources`: the run had a server or a described site; empty for a run of
// the site alone.
std::string Json(const Text& count, int page, const std::vector<PrintedRow>& rows, bool rowPages,
                 PrintedColumns columns, const std::vector<PrintedSource>& sources) {
    QJsonArray array;
    for (const PrintedRow& row : rows) {
        QJsonObject object{{QStringLiteral("title"), row.title}};
        if (!row.fromServer) {
            object.insert(QStringLiteral("detail"), row.detailUrl);
            object.insert(QStringLiteral("member"), row.memberUrl);
        }
        if (rowPages && row.paged) object.insert(QStringLiteral("page"), row.page);
        if (row.resolved && (columns.shares || row.fromServer)) {
            object.insert(QStringLiteral("share"), row.resolved->share);
            object.insert(QStringLiteral("code"), row.resolved->code);
            object.insert(QStringLiteral("cloud"), row.resolved->cloud);
        }
        if (row.resolved && columns.shares) {
            object.insert(QStringLiteral("status"), row.resolved->status);
            if (row.resolved->status != QLatin1String(VerdictId(Verdict::Alive)))
                object.insert(QStringLiteral("reason"), row.resolved->reason);
        }
        if (columns.sources) {
            object.insert(QStringLiteral("source"), row.source);
            if (!row.time.isEmpty()) object.insert(QStringLiteral("time"), row.time);
        }
        array.append(object);
    }
    QJsonObject document{{QStringLiteral("count"), TextToNumber(count)},
                         {QStringLiteral("page"), page},
                         {QStringLiteral("rows"), array}};
    if (columns.sources) {
        QJsonArray states;
        for (const PrintedSource& source : sources) {
            QJsonObject state{{QStringLiteral("source"), source.name},
                              {QStringLiteral("state"), source.ok ? QStringLiteral("ok")
                                                                  : QStringLiteral("failed")},
                              {QStringLiteral("count"), source.count}};
            if (!source.ok) state.insert(QStringLiteral("error"), source.error);
            states.append(state);
        }
        document.insert(QStringLiteral("sources"), states);
    }
    return QJsonDocument(document).toJson(QJsonDocument::Indented).toStdString();
}

// "trevolin: why (detail)" and a line break; `where` before the reason when given.
std::string FailureLine(const Text& why, const Text& detail, const std::string& where = {}) {
    const std::string more = detail.empty() ? "" : " (" + Cp936ToUtf8(detail) + ")";
    return "trevolin: " + where + Cp936ToUtf8(why) + more + "\n";
}

HeadlessResult Failed(const Text& why, const Text& detail = {}) {
    return {1, {}, FailureLine(why, detail)};
}

SelectableRow ToSelectable(const PrintedRow& row) {
    if (!row.resolved) return {row.title, {}, {}, {}};
    return {row.title, row.resolved->share, row.resolved->cloud, row.resolved->status};
}

// Each row's share known and checked: from its detail page as its source
// reads it, or as a server or a described site gave it.
void Resolve(const HeadlessJob& line, std::vector<PrintedRow>& rows) {
    // A complaint about the user's rules file comes before anything loads.
    (void)ProcessCloudRules();
    // The rows with detail pages, by the source that reads them.
    struct DetailRows {
        std::shared_ptr<Source> source;
        std::vector<Text> urls;
        std::vector<std::size_t> rows;
    };
    std::vector<DetailRows> details;
    std::vector<ShareBatch::GivenShare> shares;
    std::vector<std::size_t> givenRows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PrintedRow& row = rows[i];
        if (row.detailSource) {
            auto group = std::find_if(details.begin(), details.end(), [&row](const DetailRows& d) {
                return d.source == row.detailSource;
            });
            if (group == details.end()) {
                details.push_back(DetailRows{row.detailSource, {}, {}});
                group = details.end() - 1;
            }
            group->urls.push_back(row.detailRequest);
            group->rows.push_back(i);
        } else if (CloudOfLink(row.detailRequest).webLink && IsWebLink(row.detailRequest)) {
            shares.push_back({row.detailRequest, row.code});
            givenRows.push_back(i);
        } else {
            rows[i].resolved->status = QString::fromLatin1(VerdictId(Verdict::Unknown));
            rows[i].resolved->reason = QStringLiteral("不是网页链接，未检查");
        }
    }
    ShareBatch batch(line.store, line.proxy);
    for (const DetailRows& group : details) {
        const std::vector<ShareBatch::Resolved> resolved =
            batch.ResolveAndCheck(group.source, group.urls);
        for (std::size_t k = 0; k < group.rows.size(); ++k)
            rows[group.rows[k]].resolved = ToPrintedShare(resolved[k]);
    }
    const std::vector<KnownVerdict> verdicts = batch.CheckShares(shares);
    for (std::size_t k = 0; k < givenRows.size(); ++k) {
        PrintedShare& share = *rows[givenRows[k]].resolved;
        share.status = QString::fromLatin1(VerdictId(verdicts[k].verdict));
        share.reason = verdicts[k].why.isEmpty() ? QString::fromUtf8(VerdictName(verdicts[k].verdict))
                                                 : verdicts[k].why;
    }
}

// The stderr lines of an answer that came with less than it had: links
// left out, and an answer over its limit, worded by `cutText`.
std::string AnswerNotes(const std::string& where, const SourceAnswer& answer,
                        const QString& cutText) {
    std::string notes;
    if (answer.droppedLinks > 0) {
        notes += where +
                 QStringLiteral("略去了 %1 条不是网页、磁力或电驴地址的链接")
                     .arg(answer.droppedLinks)
                     .toStdString() +
                 "\n";
    }
    if (answer.cut) notes += where + cutText.toStdString() + "\n";
    return notes;
}

// The site's pages of a --search run, as loaded.
struct SiteRun {
    std::map<int, ResultPage> pages;
};

SiteRun LoadSitePages(const HeadlessJob& line) {
    // The URLs the window asks for when it searches and then jumps to a page.
    Paging paging(line.siteRoot);
    const auto urlOf = [&](int page) {
        return page > 1 ? paging.Jump(line.keyword, IntegerToText(page))->url
                        : paging.Search(line.keyword).url;
    };

    // The first page alone, for its count; each page that comes whole may
    // then let further pages be asked for.
    SiteRun run;
    PagesToAsk toAsk(line.page, line.pages.value_or(1));
    ResultPageLoads loads(line.proxy);
    std::function<void(int)> load = [&](int number) {
        loads.Start(urlOf(number), [&, number](ResultPage& page) {
            if (page.ok) {
                const PageSpan more = toAsk.AfterPage(page.countText);
                for (int i = 0; i < more.Size(); ++i) load(more.from + i);
            }
            run.pages[number] = std::move(page);
        });
    };
    load(line.page);
    loads.Wait();
    return run;
}

HeadlessResult Search(const HeadlessJob& line) {
    const bool withServers = !line.servers.empty();
    const bool withSite = !line.siteRoot.empty();
    std::vector<std::shared_ptr<Source>> described;
    for (const SiteRules& rules : line.siteRules)
        described.push_back(std::make_shared<DescribedSite>(rules));
    const bool withOthers = withServers || !described.empty();
    SourceQuery query;
    query.keyword = Cp936ToUtf8(line.keyword);
    query.proxy = line.proxy;
    // The servers and the described sites are asked at once, while the site's pages load.
    std::future<std::vector<ServerRun>> serverRuns;
    if (withServers) {
        SourceQuery asked = query;
        // The rows are chosen here too, whatever the servers made of it.
        for (const QString& cloud : line.selection.clouds)
            asked.clouds.push_back(cloud.toStdString());
        serverRuns = std::async(std::launch::async,
                                [&line, asked] { return AskServers(line.servers, asked); });
    }
    std::future<std::vector<PagedRun>> describedRuns;
    if (!described.empty()) {
        SourceQuery asked = query;
        asked.page = line.page;
        describedRuns =
            std::async(std::launch::async, [described, asked, count = line.pages.value_or(1)] {
                return AskPages(described, asked, count);
            });
    }

    HeadlessResult result;
    std::vector<PrintedRow> rows;
    std::vector<PrintedSource> sources;
    bool anyRow = false;
    bool cutShort = false;
    Text count;
    if (withSite) {
        SiteRun site = LoadSitePages(line);
        const std::shared_ptr<Source> siteSource = std::make_shared<SiteSource>(line.siteRoot);
        const ResultPage& first = site.pages[line.page];
        // In a run with other sources each failure names its source.
        const std::string siteName = withOthers ? "site: " : "";
        PrintedSource& printed = sources.emplace_back();
        printed.name = QStringLiteral("site");
        if (!first.ok && first.rows.empty()) {
            if (!withOthers) return Failed(first.errorText, first.errorDetail);
            result.err += FailureLine(first.errorText, first.errorDetail, siteName);
            printed.ok = false;
            printed.error = ToQString(first.errorText);
        } else {
            count = first.countText;
        }
        for (const auto& [number, page] : site.pages) {
            if (!page.ok && !(number == line.page && page.rows.empty())) {
                // The other pages are printed all the same; the first page's
                // reason is said alone, as without --pages.
                result.err += FailureLine(
                    page.errorText, page.errorDetail,
                    siteName + (number == line.page ? std::string()
                                                    : "page " + std::to_string(number) + ": "));
                // Only a page cut short has rows: those that came, as the window lists them.
                cutShort = cutShort || !page.rows.empty();
            }
            anyRow = anyRow || !page.rows.empty();
            printed.count += static_cast<int>(page.rows.size());
            for (const ResultRow& row : page.rows) {
                // Only the titles asked for need their detail pages loaded.
                PrintedRow shown = ToPrintedRow(row, line.siteRoot, number, siteSource);
                if (line.selection.KeepsTitle(shown.title)) rows.push_back(std::move(shown));
            }
        }
    }
    if (withServers) {
        for (ServerRun& server : serverRuns.get()) {
            const QString name = QString::fromStdString(server.name);
            PrintedSource& printed = sources.emplace_back();
            printed.name = name;
            if (!server.answer.ok) {
                printed.ok = false;
                printed.error = QString::fromStdString(server.answer.error);
                result.err += "trevolin: " + server.name + ": " + server.answer.error + "\n";
                continue;
            }
            result.err += AnswerNotes(
                "trevolin: " + server.name + ": ", server.answer,
                QStringLiteral("回答太大，只读了前 %1 条").arg(server.answer.rows.size()));
            ListServerRows(server.answer.rows);
            printed.count = static_cast<int>(server.answer.rows.size());
            anyRow = anyRow || !server.answer.rows.empty();
            for (const SourceRow& row : server.answer.rows) {
                PrintedRow shown = ToPrintedRow(row, name);
                if (line.selection.KeepsTitle(shown.title)) rows.push_back(std::move(shown));
            }
        }
    }
    if (!described.empty()) {
        std::vector<PagedRun> runs = describedRuns.get();
        for (std::size_t s = 0; s < runs.size(); ++s) {
            const QString name = QString::fromStdString(runs[s].name);
            PrintedSource& printed = sources.emplace_back();
            printed.name = name;
            // A row listed again on a later page is the row already listed.
            std::set<Text> listed;
            for (PagedRun::Page& page : runs[s].pages) {
                const bool first = page.number == line.page;
                const std::string where =
                    "trevolin: " + runs[s].name + ": " +
                    (first ? std::string() : "page " + std::to_string(page.number) + ": ");
                if (!page.answer.ok) {
                    if (first) {
                        printed.ok = false;
                        printed.error = QString::fromStdString(page.answer.error);
                    }
                    result.err += where + page.answer.error + "\n";
                    continue;
                }
                result.err += AnswerNotes(
                    where, page.answer,
                    QStringLiteral("页面太大，只读了前 %1 MiB").arg(kMostDescribedPageBytes >> 20));
                for (const SourceRow& row : page.answer.rows) {
                    if (row.item.empty() || !listed.insert(row.item).second) continue;
                    ++printed.count;
                    anyRow = true;
                    PrintedRow shown = ToPrintedRow(row, name, described[s], page.number);
                    if (line.selection.KeepsTitle(shown.title)) rows.push_back(std::move(shown));
                }
            }
        }
    }
    if (withOthers && !withSite) count = IntegerToText(static_cast<long long>(rows.size()));
    if (!result.err.empty() && !anyRow) {
        result.exitCode = 1;
        return result;
    }
    // The rows of a page cut short are printed, yet the run did not get all there was.
    if (cutShort) result.exitCode = 1;

    const PrintedColumns columns{line.resolve || line.selection.NeedsShares(), withOthers};
    if (columns.shares) Resolve(line, rows);
    if (!line.selection.Empty()) {
        std::vector<SelectableRow> selectable;
        selectable.reserve(rows.size());
        for (const PrintedRow& row : rows) selectable.push_back(ToSelectable(row));
        std::vector<PrintedRow> kept;
        for (const std::size_t i : SelectRows(line.selection, selectable))
            kept.push_back(std::move(rows[i]));
        rows = std::move(kept);
    }
    // The site counts its rows in tens; without it the count is the rows'.
    const Text shownCount = withSite ? ResultCount(count) : count;
    result.out = line.format == OutputFormat::Json
                     ? Json(shownCount, line.page, rows, line.pages.has_value(), columns, sources)
                     : Tsv(shownCount, rows, columns);
    return result;
}

// --sources: one line per source of the run, and how it answers.
HeadlessResult Sources(const HeadlessJob& line) {
    std::vector<std::shared_ptr<Source>> asked;
    std::vector<const char*> kinds;
    if (!line.siteRoot.empty()) {
        asked.push_back(std::make_shared<SiteSource>(line.siteRoot));
        kinds.push_back("site");
    }
    for (const std::shared_ptr<Source>& server : line.servers) {
        asked.push_back(server);
        kinds.push_back("pansou");
    }
    for (const SiteRules& rules : line.siteRules) {
        asked.push_back(std::make_shared<DescribedSite>(rules));
        kinds.push_back("rules");
    }
    const std::vector<SourceHealth> health = AskHealth(asked, line.proxy);
    // A described site's name is the user's text, a detail the source's: a
    // tab or line break in either would split the line.
    const auto cell = [](std::string text) {
        std::replace_if(
            text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; },
            ' ');
        return text;
    };
    HeadlessResult result;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        result.out += cell(asked[i]->Name()) + "\t" + kinds[i] + "\t" +
                      HealthStateId(health[i].state) + "\t" + cell(health[i].detail) + "\n";
        if (health[i].state != SourceHealth::State::Ok) result.exitCode = 1;
    }
    return result;
}

HeadlessResult Share(const HeadlessJob& line) {
    const DetailAnswer answer = ShareBatch(line.store, line.proxy)
                                    .Resolve(std::make_shared<SiteSource>(line.siteRoot), line.detailUrl);
    // A page cut short fails the run, even after a whole link.
    if (!answer.known && !answer.pageLoaded) return Failed(answer.errorText, answer.errorDetail);
    if (!answer.share) return Failed("the page holds no share link");
    const ResolvedShare& share = *answer.share;
    // What the window would refuse to open is not handed on either.
    if (!IsWebLink(share.link)) {
        return Failed("the page's share link is not a web address: " + share.link);
    }
    if (line.format == OutputFormat::Json) {
        const QJsonObject document{{QStringLiteral("share"), ToQString(share.openLink)},
                                   {QStringLiteral("code"), ToQString(share.code)},
                                   {QStringLiteral("cloud"), QString::fromStdString(share.cloud)}};
        return {0, QJsonDocument(document).toJson(QJsonDocument::Indented).toStdString(), {}};
    }
    // The code comes after a tab also where the link holds it: a net disk
    // that takes no code in its link asks for it on its page.
    return {0,
            (TsvCell(ToQString(share.openLink)) + QLatin1Char('\t') +
             TsvCell(ToQString(share.code)) + QLatin1Char('\n'))
                .toStdString(),
            {}};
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

// "scheme:rest", as every link is, of a net disk or not.
bool IsAbsoluteLink(const Text& text) {
    const std::size_t colon = text.find(':');
    if (colon == Text::npos || colon == 0 || colon + 1 == text.size()) return false;
    const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isAlpha(text[0])) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = text[i];
        if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

HeadlessResult Check(const HeadlessJob& line) {
    (void)ProcessCloudRules();
    const std::vector<std::string> given = GivenLinks(line.checkLinks);
    // A line that is no absolute address of any kind is refused, not checked.
    std::vector<Text> links;
    for (const std::string& link : given) {
        const Text text = Utf8ToCp936(link);
        links.push_back(IsAbsoluteLink(text) ? text : Text());
    }
    const std::vector<KnownVerdict> verdicts =
        ShareBatch(line.store, line.proxy).CheckBareLinks(links);
    HeadlessResult result;
    for (std::size_t i = 0; i < links.size(); ++i) {
        const std::string shown = QString::fromStdString(given[i])
                                      .replace(QLatin1Char('\t'), QLatin1Char(' '))
                                      .toStdString();
        const Verdict verdict = links[i].empty() ? Verdict::Unknown : verdicts[i].verdict;
        result.out +=
            std::string(VerdictId(verdict)) + "\t" + CloudOfLink(links[i]).id + "\t" + shown + "\n";
        if (verdict != Verdict::Unknown) continue;
        result.exitCode = 1;
        const std::string why =
            links[i].empty() ? std::string("不是链接，未检查") : verdicts[i].why.toStdString();
        result.err += shown + ": " + (why.empty() ? std::string("未能确认") : why) + "\n";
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
        case HeadlessJob::Kind::Sources:
            return Sources(line);
        case HeadlessJob::Kind::Search:
            break;
    }
    return Search(line);
}

}  // namespace trevolin
