// Reading a scenario of `vorn-cae run` from its JSON text: the members with their types and
// defaults, and the echo of every step, each refusal named by file and place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "run/scenario.h"

namespace vorn_cli {

/// The largest tag a scenario may name: the sandbox's database keeps a slot for every tag below
/// the largest one.
constexpr unsigned int kMaxScenarioTag = 1000000;

/// Reads the scenario in `text`; `file_name` is used only in messages. On success fills `scenario`
/// and returns true. Otherwise returns false and sets `error` to one line that names the file and
/// the place, with the reason; input text in it is quoted escaped (`QuoteForMessage`):
///   "bad.json: record.entries[3].node: node 7 out of range (5 nodes)"
///   "bad.json: line 4, column 2: syntax error while parsing object - unexpected '}'; ..."
/// Refused is only what cannot be made into a record and steps: text that is not one JSON
/// document (`ReadJsonDocument`: a NUL byte, anything after the document, nesting deeper than
/// `kMaxJsonNesting`, a member given twice), a member of the wrong type or shape, an unknown
/// member, a missing required one, a number beyond the range of its field's C type, a tag above
/// `kMaxScenarioTag`, a step index beyond the elements or entries it changes, and what the record
/// builder cannot lay out (`vorn_sandbox::FindLayoutFault`). Every other break of the callers'
/// limits is kept, for the plug-in to meet.
bool ParseScenario(std::string const& text, std::string const& file_name, Scenario& scenario,
                   std::string& error);

/// The same from the file `file` (open for reading, at its start), without holding its text:
/// the same scenario or refusal as its text would give (`ReadJsonDocument(std::FILE*, ...)`), or
/// a refusal "cannot be read: ..." when reading fails or the file holds more than `max_bytes`.
bool ParseScenario(std::FILE* file, std::uintmax_t max_bytes, std::string const& file_name,
                   Scenario& scenario, std::string& error);

}  // namespace vorn_cli
