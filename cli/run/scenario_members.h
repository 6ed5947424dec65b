// The readers behind `ParseScenario`, one file per part of the format: the host, the record and
// the steps. Each part reads its objects through tables of their members (json_reading.h).
#pragma once

#include <string>
#include <vector>

#include "json_reading.h"
#include "run/scenario.h"
#include "run/scenario_parser.h"

namespace vorn_sandbox {

/// The echo of a result: {"id", "thickness"}.
void to_json(vorn_cli::Json& echo, ResultDesc const& result);

}  // namespace vorn_sandbox

namespace vorn_cli {

/// The echo of an injected fault: {"op", "nth", "kind"}, the defaults included.
void to_json(Json& echo, InjectedFault const& fault);

/// A tag from 0 to `kMaxScenarioTag`, and a list of them.
unsigned int ScenarioTagAt(JsonValue const& value, std::string const& place);
std::vector<unsigned int> TagsAt(JsonValue const& value, std::string const& place);
std::vector<double> RealsAt(JsonValue const& value, std::string const& place);

/// The members of `Inner` as members of the `Outer` that holds it at `part`.
template <class Outer, class Inner>
MemberTable<Outer> Lifted(MemberTable<Inner> const& table, Inner Outer::*part) {
    MemberTable<Outer> lifted;
    for (Member<Inner> const& member : table) {
        lifted.push_back({member.name, member.required,
                          [member, part](JsonValue const& value, std::string const& place,
                                         Outer& into) { member.read(value, place, into.*part); },
                          [member, part](Outer const& from) { return member.echo(from.*part); }});
    }
    return lifted;
}

template <class Object>
MemberTable<Object> Joined(MemberTable<Object> first, MemberTable<Object> const& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

/// The members of `host` and of a `set_host` step.
MemberTable<HostSettings> const& HostMembers();

/// The options and counts of the record, as the record and a `set` step give them.
MemberTable<RecordSettings> const& RecordSettingsMembers();

/// A result as an element carries it (an object with a thickness, or null for none) and as an
/// entry does (an object; the thickness defaults to 0).
std::optional<vorn_sandbox::ResultDesc> ElementResultAt(JsonValue const& value,
                                                        std::string const& place);
vorn_sandbox::ResultDesc EntryResultAt(JsonValue const& value, std::string const& place);

/// The record, refused where the builder could not lay it out (`FindLayoutFault`).
vorn_sandbox::RecordDesc RecordAt(JsonValue const& value, std::string const& place);

/// One step, with its echo; `record` is the scenario's, for the indices and counts a step names.
Step StepAt(JsonValue const& value, std::string const& place,
            vorn_sandbox::RecordDesc const& record);

}  // namespace vorn_cli
