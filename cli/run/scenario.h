// A scenario of `vorn-cae run`: the sandbox host's set-up, the thickness record and the steps that
// call the plug-in or change the record and the host between calls.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/sandbox_host.h"
#include "json_writer.h"
#include "loader/loaded_plugin.h"
#include "thickness/thickness_stand_in.h"

namespace vorn_cli {

/// An injected host exception: the `nth` traced call of `op` (counted from the moment it is set)
/// throws, once.
struct InjectedFault {
    std::string op;
    int nth = 1;
    vorn_sandbox::FaultKind kind = vorn_sandbox::FaultKind::Std;
};

/// Host members a scenario sets; members left unset keep what the host has. The scenario's own
/// `host` has the defaults filled in (work part 1, root part 1, the rest as the sandbox starts).
struct HostSettings {
    std::optional<unsigned int> work_part;
    std::optional<unsigned int> root_part;
    std::optional<bool> design_in_context;
    std::map<unsigned int, unsigned int> rm_parts;  ///< part -> rm part; 0 removes it
    std::optional<bool> emphasis;
    std::optional<std::array<double, 3>> adjust_offset;
    std::optional<bool> refuse_shrink_zero;
    std::optional<bool> mesh_factory_null;
    std::optional<bool> render_mesh;
    std::optional<bool> render_flag4;
    std::optional<bool> render_aux_decor;
    std::optional<bool> allocator_null;  ///< read by the plug-in only while it loads
    bool sets_fault = false;             ///< `throw` given: arm `fault`, or disarm when empty
    std::optional<InjectedFault> fault;
};

/// Options and counts of the record a `set` step writes.
struct RecordSettings {
    std::optional<unsigned int> owner_tag;
    std::optional<unsigned int> calc_mode;
    std::optional<int> plot_active;
    std::optional<int> sign_enabled;
    std::optional<int> sign_mode;
    std::optional<int> node_count;
    std::optional<int> element_count;
    std::optional<int> plot_element_total;
};

using vorn_sandbox::Operation;
/// How a call reaches the plug-in: through the registered interface object or its export.
using vorn_sandbox::Route;

/// The arguments of a range mesh call besides the record.
struct RangeArguments {
    std::vector<unsigned int> faces;
    int mode = 0;
    double lower = 0;
    double upper = 0;
    int ranges = 0;
    std::vector<double> range_min;
    std::vector<double> range_max;
    int start = 0;
};

/// A change of one element (`set_element`) or one node face entry (`set_entry`).
struct ItemChange {
    int index = 0;
    std::optional<unsigned int> flags;
    std::optional<int> label;  ///< entries only
    bool sets_result = false;  ///< `result` given; for an element an empty `result` removes it
    std::optional<vorn_sandbox::ResultDesc> result;
};

enum class StepKind { Call, Set, SetElement, SetEntry, SetHost };

struct Step {
    StepKind kind = StepKind::Call;
    // Call
    Operation operation = Operation::Setup;
    Route route = Route::Interface;
    RangeArguments range;
    // Set
    RecordSettings record;
    // SetElement, SetEntry
    ItemChange item;
    // SetHost
    HostSettings host;
    /// The step's members as given, normalised and in the order the output prints them.
    Json echo;
};

struct Scenario {
    HostSettings host;
    vorn_sandbox::RecordDesc record;
    std::vector<Step> steps;
};

}  // namespace vorn_cli
