// Replaying a scenario: a fresh sandbox host set up as the scenario says, the plug-in loaded as
// the host loads it, the steps run one by one, and one document of every call the plug-in made
// and everything it left behind.
#pragma once

#include <string>

#include "json_writer.h"
#include "scenario.h"

namespace vorn_cli {

struct RunOptions {
    bool trace = false;       ///< give every step the calls the plug-in made in it
    std::string plugin_path;  ///< empty: beside the program, then PATH
};

enum class RunOutcome {
    Done,               ///< `document` holds the whole document
    PluginUnavailable,  ///< the plug-in could not be found, loaded or opened
    ScenarioRefused     ///< a step would break the record's invariants as it then stands
};

/// Runs `scenario` in a fresh sandbox (`vorn_sandbox::Reset`): sets the host up, loads the plug-in
/// (so that its load-time registration sees the scenario's allocator), makes an object for every
/// tag the scenario names, builds the record, and runs the steps with tracing on when asked and
/// the scenario's fault armed. Calls reach the plug-in through its interface object unless a step
/// takes the export; an exception that leaves the plug-in ends only its step (`threw`).
/// The document is {steps, record, host}; `host.outstanding_allocations` is counted after the
/// record is released, everything else shows the state after the last step.
/// On failure `document` is left empty and `error` holds one line; it names `file_name` and the
/// step when the scenario is refused.
RunOutcome RunScenario(Scenario const& scenario, std::string const& file_name,
                       RunOptions const& options, Json& document, std::string& error);

}  // namespace vorn_cli
