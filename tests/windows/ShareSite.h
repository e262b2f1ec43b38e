#pragma once

// A site whose rows lead to shares on the same loopback server, each share
// in one of the states a net disk reports, and the helpers that read a row's
// state from the window.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "session/ResultSession.h"
#include "session/ResultTableModel.h"
#include "tests/support/LoopbackServer.h"
#include "tests/windows/AppTestSupport.h"

namespace trevolin::testing {

// Row i of a page leads to the share "s/<page>-<i>"; what the share page
// says depends on i % 5: alive, dead, gone, asking for a code the detail page
// does not give, asking for the code the detail page gives ("k<i>"). With
// `distinctShares`, row i leads to the share of row i % distinctShares.
inline constexpr int kMemberShares = 300;

class ShareSite {
  public:
    explicit ShareSite(int rows = 5, int detailDelayMs = 0, int distinctShares = 0)
        : rows_(rows),
          delayMs_(detailDelayMs),
          distinct_(distinctShares),
          server_([this](const RecordedRequest& request) { return Answer(request.target); }) {}

    std::string Root() const { return server_.Url("/"); }
    std::string ShareLink(int page, int row) const {
        return Root() + "s/" + std::to_string(page) + "-" + std::to_string(row);
    }
    int Count(const std::string& prefix) const {
        int count = 0;
        for (const auto& request : server_.Requests())
            count += request.target.rfind(prefix, 0) == 0;
        return count;
    }
    std::vector<std::string> Targets() const {
        std::vector<std::string> targets;
        for (const auto& request : server_.Requests()) targets.push_back(request.target);
        return targets;
    }
    void Clear() { server_.ClearRequests(); }

  private:
    Script Answer(const std::string& target) const {
        auto page = [](const std::string& body, int status = 200) {
            return Script{Step::Send(RawResponse(
                status, status == 200 ? "OK" : "Not Found",
                "<html><head><meta charset=\"utf-8\"></head><body>" + body + "</body></html>"))};
        };
        if (target.rfind("/search.asp", 0) == 0) {
            const std::size_t at = target.find("page=");
            const int number = at == std::string::npos ? 0 : std::stoi(target.substr(at + 5));
            std::string body = "<tr><td><div class=\"fgx\"></div>共搜索到：<em>9</em>\n";
            for (int i = 0; i < rows_; ++i) {
                const std::string id = std::to_string(number) + "-" + std::to_string(i);
                body += "<tr height=\"25\"><td><a href=\"file/" + id +
                        ".html\" target=\"_blank\">t" + id +
                        "</a>&nbsp;&nbsp;<span>分享会员：</span><a href=\"member/" + id +
                        ".html\" target=\"_blank\">m</a></td></tr>\n";
            }
            return page(body);
        }
        if (target.rfind("/file/", 0) == 0) {
            std::string id = target.substr(6, target.find('.') - 6);
            int row = std::stoi(id.substr(id.find('-') + 1));
            if (distinct_ > 0) {
                row %= distinct_;
                id = id.substr(0, id.find('-') + 1) + std::to_string(row);
            }
            std::string body = "<div align=\"center\">\r\n\t\t\t\t\t\t<a href=\"" + Root() + "s/" +
                               id + "\">open</a></div>";
            if (row % 5 == 4) body += "<p>提取码：k" + std::to_string(row) + "xy</p>";
            Script script = page(body);
            if (delayMs_ > 0) script.insert(script.begin(), Step::Pause(delayMs_));
            return script;
        }
        if (target.rfind("/s/", 0) == 0) {
            const std::size_t query = target.find('?');
            const std::string id = target.substr(3, query == std::string::npos ? query : query - 3);
            const int row = std::stoi(id.substr(id.find('-') + 1));
            const bool coded =
                target.find("pwd=k" + std::to_string(row) + "xy") != std::string::npos;
            switch (row % 5) {
                case 0:
                    return page("示例网盘分享页");
                case 1:
                    return page("分享的文件已经被取消");
                case 2:
                    return page("gone", 404);
                case 3:
                    return page("请输入提取码");
                default:
                    return page(coded ? "示例网盘分享页" : "请输入提取码");
            }
        }
        // A member with many shares, each on this site.
        std::string items = "<ul>";
        for (int i = 0; i < 5; ++i) items += "<li><a href=\"/nav\" title=\"n\">n</a></li>\n";
        for (int i = 0; i < kMemberShares; ++i) {
            const std::string id = "9-" + std::to_string(i * 5);  // alive, by its row id
            items += "<li><a href=\"" + Root() + "s/" + id + "\" title=\"t\">share " + id +
                     "</a></li>\n";
        }
        return page(items + "</ul>");
    }

    int rows_;
    int delayMs_;
    int distinct_;
    LoopbackServer server_;
};

// The sample net disk: the test's own server, read through a user rules file
// in `config`; called before anything reads the rules.
inline bool UseSampleCloudRules(const QTemporaryDir& config) {
    if (!config.isValid() || !QDir(config.path()).mkpath(QStringLiteral("trevolin"))) return false;
    QFile rules(config.filePath(QStringLiteral("trevolin/clouds.json")));
    if (!rules.open(QIODevice::WriteOnly)) return false;
    rules.write(R"({"clouds": [{"id": "sample", "name": "示例网盘", "hosts": ["127.0.0.1"],
        "paths": ["/s/"], "codeParameter": "pwd", "codeInLink": true, "check": "markers",
        "aliveMarkers": ["示例网盘分享页"], "needsCodeMarkers": ["请输入提取码"]}]})");
    rules.close();
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    return true;
}

inline ShareState StateOf(const WindowUnderTest& ui, int row) {
    const QAbstractItemModel* source = ui.window->Session().Model();
    return static_cast<ShareState>(
        source->data(source->index(row, 0), ResultTableModel::kShareStateRole).toInt());
}

// Every row the session holds, of every page loaded, has its verdict or
// knows why it has none.
inline bool SessionSettled(const ResultSession& session) {
    for (const ResultEntry& row : session.Rows()) {
        if (row.state == ShareState::Unresolved || row.state == ShareState::Resolving ||
            row.state == ShareState::Checking) {
            return false;
        }
    }
    return !session.Rows().empty();
}

inline bool Settled(const WindowUnderTest& ui) {
    for (int row = 0; row < ui.Results()->RowCount(); ++row) {
        const ShareState state = StateOf(ui, row);
        if (state == ShareState::Unresolved || state == ShareState::Resolving ||
            state == ShareState::Checking) {
            return false;
        }
    }
    return ui.Results()->RowCount() > 0;
}

}  // namespace trevolin::testing
