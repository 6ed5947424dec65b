// Reading a scenario of `vorn-cae run` from its JSON text, with checks of the types and of the
// invariants the plug-in's callers keep, each failure named by file and place.
#pragma once

#include <string>

#include "scenario.h"

namespace vorn_cli {

/// The largest tag a scenario may name: the sandbox's database keeps a slot for every tag below
/// the largest one.
constexpr unsigned int kMaxScenarioTag = 1000000;

/// The largest `element_count` and `plot_element_total` a scenario may give: the plug-in allocates
/// that many slots.
constexpr int kMaxScenarioCount = 1000000;

/// The largest magnitude of the integers the plug-in computes labels and range bounds from (ids,
/// labels, `node_count`, `ranges`, `start`), so that no sum overflows.
constexpr long long kMaxScenarioMagnitude = 1000000000;

/// Reads the scenario in `text`; `file_name` is used only in messages. On success fills `scenario`
/// and returns true. Otherwise returns false and sets `error` to one line that names the file and
/// the place, with the reason:
///   "bad.json: record.elements[3].nodes[1]: node 7 out of range (5 nodes)"
///   "bad.json: line 4, column 2: syntax error while parsing object - unexpected '}'; ..."
/// Refused besides text that is not JSON: a member of the wrong type, an unknown member, a missing
/// required one, and a record that breaks its callers' invariants (an index out of range, an
/// element whose face is not in the face table, a node without an entry for a face that a mesh
/// build reads it for, two entries of one node for one face, `plot_element_total` below the
/// element count of a mapped face, range lists shorter than `ranges` or `start` above 12 while
/// `mode` is not 0).
bool ParseScenario(std::string const& text, std::string const& file_name, Scenario& scenario,
                   std::string& error);

}  // namespace vorn_cli
