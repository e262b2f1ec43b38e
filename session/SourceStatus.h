#pragma once

// How each source of a search is doing, as the list's notice line and the
// filter bar's source choice say it.

#include <QString>
#include <vector>

namespace trevolin {

struct SourceStatus {
    enum class State { Idle, Loading, Answered, Failed };
    QString name;  // "site", or a server's address without its password
    bool site = false;
    State state = State::Idle;
    QString error;     // why it failed, one line
    int rows = 0;      // rows it gave for the search
    int dropped = 0;   // rows left out for a link that is no web, magnet or ed2k link
    bool cut = false;  // its answer was over the limit and was read up to it
    // A source with pages: the last page it answered, whether more may
    // follow, and how many more LoadMorePages still asks of it one by one.
    int page = 0;
    bool more = false;
    int pagesToAsk = 0;
};

// The filter bar's choice of a source: "示例站点 12", "http://host/ 30 · 正在搜索"...
[[nodiscard]] QString SourceChoiceText(const SourceStatus& status);
// What the list's notice line says of the servers: the failed and slow ones
// with their reasons, the links left out, an answer cut; empty for nothing.
[[nodiscard]] QString SourceNoticeText(const std::vector<SourceStatus>& statuses);
// How a source is shown: the site ("site") as 搜索站点, a server by its address.
[[nodiscard]] QString SourceShownName(const QString& name);
[[nodiscard]] QString SourceShownName(const SourceStatus& status);

}  // namespace trevolin
