#pragma once

// The answers of the sample search server, which speaks PanSou's public HTTP
// API: `/api/search` merged by net-disk kind and `/api/health`, as UTF-8 JSON.
//
// Any keyword gets about 30 rows from two channels and a plugin. Most lead to
// the sample site's share pages under "others" (their states as SitePages.h
// describes, with the code where a share opens with one), a few look like
// baidu and quark links with codes, one is a magnet link and one a
// `javascript:` link that a client must leave out. A complete answer (the
// plugin finished, see SampleSearchServer.h) holds a few rows more.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trevolin::site {

struct ApiReply {
    int status = 200;
    std::string body;  // UTF-8 JSON
};

struct SearchRequest {
    std::string keyword;                  // UTF-8 as sent
    std::string sources = "all";          // "tg" or "plugin" keep those rows only
    std::vector<std::string> cloudTypes;  // the net-disk kinds to keep; empty for all
};

struct ParsedSearch {
    std::optional<SearchRequest> request;  // empty when the body is wrong
    std::string error;                     // the message for the 400, when it is
};

// "baidu,quark" as the query's cloud_types gives them.
std::vector<std::string> SplitCloudTypes(const std::string& list);

// The JSON body of a POST: an object of the query's keys, cloud_types a list
// of names or one comma-separated string.
ParsedSearch SearchRequestFromJson(const std::string& body);

// `siteRoot` ("http://127.0.0.1:8930/") is where the share pages are.
// `nowSeconds` (since the epoch) places the rows' times over the days before
// it. An empty keyword is a 400 with a message.
ApiReply AnswerSearch(const SearchRequest& request, const std::string& siteRoot, bool complete,
                      std::int64_t nowSeconds);

ApiReply AnswerHealth();

// {"code":status,"message":message}
ApiReply ErrorReply(int status, const std::string& message);

}  // namespace trevolin::site
