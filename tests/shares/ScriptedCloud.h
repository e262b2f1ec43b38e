#pragma once

// A net disk on loopback for the checks' tests: it gives scripted answers in
// order, then 500s; and the built-in rules with every cloud's checks sent to it.

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shares/BuiltInClouds.h"
#include "shares/Clouds.h"
#include "tests/support/LoopbackServer.h"

namespace trevolin::testing {

class ScriptedCloud {
  public:
    explicit ScriptedCloud(std::vector<Script> answers)
        : answers_(std::move(answers)), server_([this](const RecordedRequest&) {
              const std::size_t i = next_++;
              return i < answers_.size() ? answers_[i]
                                         : Script{Step::Send(RawResponse(500, "Oops", ""))};
          }) {}
    LoopbackServer& server() { return server_; }

  private:
    std::vector<Script> answers_;
    std::atomic<std::size_t> next_{0};
    LoopbackServer server_;
};

// The built-in rules with every cloud pointed at `server`.
inline CloudRules BuiltInRulesTowards(const LoopbackServer& server) {
    nlohmann::json document = nlohmann::json::parse(BuiltInCloudsJson());
    for (nlohmann::json& cloud : document["clouds"]) cloud["base"] = server.Url("");
    ParsedCloudRules rules = CloudRules::FromJson(document.dump());
    EXPECT_TRUE(rules.rules.has_value()) << rules.problem;
    return rules.rules ? std::move(*rules.rules) : CloudRules();
}

inline Script SendRaw(std::string response) { return Script{Step::Send(std::move(response))}; }

inline Script JsonAnswer(int status, const std::string& reason, const std::string& body) {
    return SendRaw(
        RawResponse(status, reason, body, "Content-Type: application/json;charset=UTF-8\r\n"));
}

inline Script RedirectTo(const std::string& location) {
    return SendRaw(RawResponse(302, "Found", "", "Location: " + location + "\r\n"));
}

}  // namespace trevolin::testing
