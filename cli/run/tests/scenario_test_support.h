// What the CLI's tests share: a valid scenario to change, and reading one.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "json_writer.h"
#include "run/scenario_parser.h"

namespace vorn_cli_test {

using vorn_cli::Json;

/// A valid scenario: two faces of one triangle each, every node with its entries, one set-up.
inline Json BaseScenario() {
    return Json::parse(R"({
      "record": {
        "nodes": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]],
        "elements": [{"face": 5, "nodes": [0, 1, 2]}, {"face": 6, "nodes": [0, 2, 3]}],
        "entries": [
          {"node": 0, "face": 5}, {"node": 1, "face": 5}, {"node": 2, "face": 5},
          {"node": 0, "face": 6}, {"node": 2, "face": 6}, {"node": 3, "face": 6}
        ]
      },
      "steps": [{"call": "setup"}]
    })");
}

inline std::string Refusal(std::string const& text) {
    vorn_cli::Scenario scenario;
    std::string error;
    if (vorn_cli::ParseScenario(text, "bad.json", scenario, error)) return "(accepted)";
    return error;
}

inline vorn_cli::Scenario Parsed(Json const& document) {
    vorn_cli::Scenario scenario;
    std::string error;
    EXPECT_TRUE(vorn_cli::ParseScenario(document.dump(), "good.json", scenario, error)) << error;
    return scenario;
}

inline Json& Record(Json& scenario) {
    return scenario["record"];
}

}  // namespace vorn_cli_test
