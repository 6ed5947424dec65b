// Replaying a scenario: a fresh sandbox host set up as the scenario says, the plug-in loaded as
// the host loads it, the steps run one by one, and one document of every call the plug-in made
// and everything it left behind.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "json_writer.h"
#include "run/scenario.h"

namespace vorn_cli {

/// The host's allocation budget of a run unless told otherwise: far below the memory of the
/// machines the runner is used on, far above what a scenario of sane size needs.
constexpr std::size_t kDefaultMemoryBudget = std::size_t{2} << 30;

struct RunOptions {
    bool trace = false;       ///< give every step the calls the plug-in made in it
    std::string plugin_path;  ///< empty: beside the program, then PATH
    /// `vorn_sandbox::Config().allocation_budget` for the whole run: bytes that the host's
    /// `SM_calloc` may hand out at once before it throws its out-of-memory error, so that a
    /// record asking for more is replayed as a host that ran out of memory (`threw`).
    std::size_t memory_budget = kDefaultMemoryBudget;
};

enum class RunOutcome {
    Done,               ///< `document` holds the whole document
    PluginUnavailable,  ///< the plug-in could not be found, loaded or opened
    ScenarioRefused     ///< a step would break the record's invariants as it then stands
};

/// Every tag the scenario names, as the kind of object the runner makes for it before the first
/// step: a part (work, root and rm parts), else a face (of an element, an entry, the face table,
/// the face map or a range call), else an object (`owner_tag`). Tag 0 names nothing.
std::map<unsigned int, vorn_sandbox::Kind> NamedObjects(Scenario const& scenario);

/// Runs `scenario` in a fresh sandbox (`vorn_sandbox::Reset`): sets the host up, loads the plug-in
/// (so that its load-time registration sees the scenario's allocator), makes an object for every
/// tag the scenario names, builds the record, and runs the steps with tracing on when asked and
/// the scenario's fault armed. Calls reach the plug-in through its interface object unless a step
/// takes the export; an exception that leaves the plug-in ends only its step (`threw`).
/// The document is {steps, record, host}; `host.outstanding_allocations` is counted after the
/// record is released, everything else shows the state after the last step. It is given to
/// `out` once every step has run, made an item at a time while it is given (so that a
/// `JsonTextOut` holds only one item of it); a scenario refused gives `out` nothing.
/// On failure `error` holds one line; it names `file_name` and the step when the scenario is
/// refused. A throw while the document is given (memory running out) leaves it unfinished.
RunOutcome RunScenario(Scenario const& scenario, std::string const& file_name,
                       RunOptions const& options, JsonOut& out, std::string& error);

/// The same run with the document built as a value; on failure `document` is left empty.
RunOutcome RunScenario(Scenario const& scenario, std::string const& file_name,
                       RunOptions const& options, Json& document, std::string& error);

}  // namespace vorn_cli
