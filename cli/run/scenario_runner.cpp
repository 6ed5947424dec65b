// Running a scenario's steps against the loaded plug-in in the sandbox host, and gathering the
// document of the run.
#include "run/scenario_runner.h"

#include <deque>
#include <exception>
#include <utility>
#include <vector>

#include "message_quote.h"
#include "plugin_session.h"
#include "run/state_document.h"

namespace vorn_cli {

namespace {

/// What a run keeps besides the sandbox: the record, the plug-in, and what the thickness library
/// would know about the record it owns.
struct RunState {
    vorn_sandbox::LoadedPlugin session;
    vorn_sandbox::RecordDesc const* desc = nullptr;
    QX_THICKNESS_data_s* record = nullptr;
    /// Entries of the range lists, fixed when the plug-in allocates them (at `element_count`).
    int range_list_length = 0;
    /// Results that `set_element` gave elements that had none; they live as long as the record.
    std::deque<QX_THICKNESS_RESULT_s> element_results;
};

/// Stops tracing and faults and releases the record on every way out of a run.
struct RunCleanup {
    RunState& state;
    ~RunCleanup() {
        vorn_sandbox::SetTracing(false);
        vorn_sandbox::ClearFault();
        vorn_sandbox::ReleaseRecord(state.record);
        state.record = nullptr;
    }
};

void ApplyHost(HostSettings const& host) {
    vorn_sandbox::HostConfig& config = vorn_sandbox::Config();
    if (host.work_part) config.work_part = *host.work_part;
    if (host.root_part) config.root_part = *host.root_part;
    if (host.design_in_context) config.design_in_context = *host.design_in_context;
    for (auto const& [part, rm_part] : host.rm_parts)
        vorn_sandbox::SetRmPart(part, rm_part);
    if (host.emphasis) vorn_sandbox::SetEmphasis(*host.emphasis);
    if (host.adjust_offset) {
        for (int i = 0; i < 3; ++i)
            config.adjust_offset[i] = (*host.adjust_offset)[static_cast<std::size_t>(i)];
    }
    if (host.refuse_shrink_zero) config.refuse_shrink_zero = *host.refuse_shrink_zero;
    if (host.mesh_factory_null) config.mesh_factory_null = *host.mesh_factory_null;
    if (host.render_mesh) config.render_mesh = *host.render_mesh;
    if (host.render_flag4) config.render_flag4 = *host.render_flag4;
    if (host.render_aux_decor) config.render_aux_decor = *host.render_aux_decor;
    if (host.allocator_null) config.allocator_null = *host.allocator_null;
}

/// Arms the scenario's fault, counting from now; a `throw` of null disarms it.
void ArmFault(HostSettings const& host) {
    if (!host.sets_fault) return;
    if (!host.fault) {
        vorn_sandbox::ClearFault();
        return;
    }
    vorn_sandbox::InjectFault(host.fault->op, host.fault->nth, host.fault->kind);
}

int Rank(vorn_sandbox::Kind kind) {
    return kind == vorn_sandbox::Kind::Part ? 0 : kind == vorn_sandbox::Kind::Face ? 1 : 2;
}

void Name(std::map<unsigned int, vorn_sandbox::Kind>& named, unsigned int tag,
          vorn_sandbox::Kind kind) {
    if (tag == 0) return;
    auto [at, fresh] = named.emplace(tag, kind);
    if (!fresh && Rank(kind) < Rank(at->second)) at->second = kind;
}

void NameHostObjects(std::map<unsigned int, vorn_sandbox::Kind>& named, HostSettings const& host) {
    if (host.work_part) Name(named, *host.work_part, vorn_sandbox::Kind::Part);
    if (host.root_part) Name(named, *host.root_part, vorn_sandbox::Kind::Part);
    for (auto const& [part, rm_part] : host.rm_parts) {
        Name(named, part, vorn_sandbox::Kind::Part);
        Name(named, rm_part, vorn_sandbox::Kind::Part);
    }
}

void MakeNamedObjects(std::map<unsigned int, vorn_sandbox::Kind> const& named) {
    for (auto const& [tag, kind] : named)
        vorn_sandbox::AddObjectWithTag(tag, kind);
}

template <class T>
T* DataOrNull(std::vector<T>& list) {
    return list.empty() ? nullptr : list.data();
}

void Invoke(Step const& step, RunState& state) {
    // The driver takes its lists as writable pointers; it gets copies.
    RangeArguments range = step.range;
    vorn_sandbox::RangeCall call;
    call.face_count = static_cast<int>(range.faces.size());
    call.faces = DataOrNull(range.faces);
    call.mode = range.mode;
    call.lower = range.lower;
    call.upper = range.upper;
    call.ranges = range.ranges;
    call.range_min = DataOrNull(range.range_min);
    call.range_max = DataOrNull(range.range_max);
    call.start = range.start;
    state.session.Call(step.operation, step.route, state.record, call);
}

/// Runs a call step; `outcome` gets "threw" with the message of an exception that left the
/// plug-in, or "error" when the step's route does not exist.
void RunCall(Step const& step, RunState& state, Json& outcome) {
    if (step.route == Route::Interface && !state.session.create_mesh) {
        outcome["error"] = state.session.interface_registered
                               ? "the registered interface object is null; step skipped"
                               : "no interface object is registered; step skipped";
        return;
    }
    try {
        Invoke(step, state);
    } catch (std::exception const& exception) {
        outcome["threw"] = exception.what();
    } catch (...) {
        outcome["threw"] = "an exception that is not a std::exception";
    }
    // The plug-in allocates the range lists once, with the element count of that call.
    if (state.range_list_length == 0 && state.record->range_elements)
        state.range_list_length = state.record->element_count;
}

/// Writes a `set` step into the record; false with `refusal` set when the new element count would
/// outgrow the range lists the plug-in already allocated.
bool RunSet(RecordSettings const& settings, RunState& state, std::string& refusal) {
    QX_THICKNESS_data_s& record = *state.record;
    if (settings.element_count && record.range_elements &&
        *settings.element_count > state.range_list_length) {
        refusal = "set.element_count: " + std::to_string(*settings.element_count) +
                  " is above the " + std::to_string(state.range_list_length) +
                  " entries of the range lists the plug-in allocated";
        return false;
    }
    if (settings.owner_tag) record.owner_tag = *settings.owner_tag;
    if (settings.calc_mode) record.calc_mode = *settings.calc_mode;
    if (settings.plot_active) record.plot_active = *settings.plot_active;
    if (settings.sign_enabled) record.sign_enabled = *settings.sign_enabled;
    if (settings.sign_mode) record.sign_mode = *settings.sign_mode;
    if (settings.node_count) record.node_count = *settings.node_count;
    if (settings.element_count) record.element_count = *settings.element_count;
    if (settings.plot_element_total) record.plot_element_total = *settings.plot_element_total;
    return true;
}

void WriteResult(vorn_sandbox::ResultDesc const& from, QX_THICKNESS_RESULT_s& to) {
    to.id = from.id;
    to.thickness = from.thickness;
}

void RunSetElement(ItemChange const& change, RunState& state) {
    QX_ELEMENT_s& element = state.record->elements[change.index];
    if (change.flags) element.flags = *change.flags;
    if (!change.sets_result) return;
    if (!change.result) {
        element.result = nullptr;
        return;
    }
    if (!element.result) {
        state.element_results.push_back(QX_THICKNESS_RESULT_s{0, 1, 0.0});
        element.result = &state.element_results.back();
    }
    WriteResult(*change.result, *element.result);
}

void RunSetEntry(ItemChange const& change, RunState& state) {
    QX_NODE_FACE_ENTRY_s& entry = *vorn_sandbox::EntryAt(state.record, change.index);
    if (change.flags) entry.flags = *change.flags;
    if (change.label) entry.label = *change.label;
    if (change.result) WriteResult(*change.result, *entry.result);
}

/// Runs one step and gives its document; false with `refusal` set when the step is refused.
bool RunStep(Step const& step, std::size_t index, RunState& state, bool trace, Json& out,
             std::string& refusal) {
    out = Json::object();
    out["step"] = index;
    for (auto member = step.echo.begin(); member != step.echo.end(); ++member)
        out[member.key()] = member.value();
    vorn_sandbox::ClearTrace();
    Json outcome = Json::object();
    switch (step.kind) {
        case StepKind::Call:
            RunCall(step, state, outcome);
            break;
        case StepKind::Set:
            if (!RunSet(step.record, state, refusal)) return false;
            break;
        case StepKind::SetElement:
            RunSetElement(step.item, state);
            break;
        case StepKind::SetEntry:
            RunSetEntry(step.item, state);
            break;
        case StepKind::SetHost:
            ApplyHost(step.host);
            ArmFault(step.host);
            break;
    }
    if (trace) out["trace"] = TraceDocument(vorn_sandbox::Trace());
    for (auto member = outcome.begin(); member != outcome.end(); ++member)
        out[member.key()] = member.value();
    return true;
}

void StartFreshSandbox() {
    vorn_sandbox::SetTracing(false);
    vorn_sandbox::ClearFault();
    vorn_sandbox::Reset();
}

}  // namespace

std::map<unsigned int, vorn_sandbox::Kind> NamedObjects(Scenario const& scenario) {
    using vorn_sandbox::Kind;
    std::map<unsigned int, Kind> named;
    vorn_sandbox::RecordDesc const& record = scenario.record;
    NameHostObjects(named, scenario.host);
    for (vorn_sandbox::ElementDesc const& element : record.elements)
        Name(named, element.face, Kind::Face);
    for (vorn_sandbox::EntryDesc const& entry : record.entries)
        Name(named, entry.face, Kind::Face);
    if (record.faces) {
        for (unsigned int face : *record.faces)
            Name(named, face, Kind::Face);
    }
    for (auto const& listed : record.face_elements)
        Name(named, listed.first, Kind::Face);
    for (unsigned int face : record.unmapped_faces)
        Name(named, face, Kind::Face);
    Name(named, record.owner_tag, Kind::Object);
    for (Step const& step : scenario.steps) {
        NameHostObjects(named, step.host);
        for (unsigned int face : step.range.faces)
            Name(named, face, Kind::Face);
        if (step.record.owner_tag) Name(named, *step.record.owner_tag, Kind::Object);
    }
    return named;
}

RunOutcome RunScenario(Scenario const& scenario, std::string const& file_name,
                       RunOptions const& options, JsonOut& out, std::string& error) {
    StartFreshSandbox();
    vorn_sandbox::Config().allocation_budget = options.memory_budget;
    ApplyHost(scenario.host);
    RunState state;
    if (!OpenPluginSession(options.plugin_path, state.session, error))
        return RunOutcome::PluginUnavailable;
    RunCleanup cleanup{state};
    MakeNamedObjects(NamedObjects(scenario));
    state.desc = &scenario.record;
    state.record = vorn_sandbox::BuildRecord(scenario.record);

    // Load-time calls and the set-up above are behind us: the trace and the fault's count start
    // with the first step.
    vorn_sandbox::ClearTrace();
    vorn_sandbox::SetTracing(options.trace);
    ArmFault(scenario.host);
    std::vector<Json> steps;
    for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
        Json step;
        std::string refusal;
        if (!RunStep(scenario.steps[i], i, state, options.trace, step, refusal)) {
            error = NameForMessage(file_name) + ": steps[" + std::to_string(i) + "]." + refusal;
            return RunOutcome::ScenarioRefused;
        }
        steps.push_back(std::move(step));
    }
    vorn_sandbox::SetTracing(false);
    vorn_sandbox::ClearFault();
    vorn_sandbox::ClearTrace();

    // Every step has run: nothing can refuse the scenario now, and the document is written as
    // it is made, an item at a time, instead of being built whole first.
    out.BeginObject();
    out.Key("steps");
    out.BeginArray();
    for (Json& step : steps)
        out.Value(std::exchange(step, Json()));
    out.End();
    out.Key("record");
    WriteRecordDocument(out, state.record, scenario.record, state.range_list_length);
    out.Key("host");
    out.BeginObject();
    WriteHostMembers(out);
    vorn_sandbox::ReleaseRecord(state.record);
    state.record = nullptr;
    out.Key("outstanding_allocations");
    out.Value(vorn_sandbox::Memory().outstanding);
    out.End();
    out.End();
    return RunOutcome::Done;
}

RunOutcome RunScenario(Scenario const& scenario, std::string const& file_name,
                       RunOptions const& options, Json& document, std::string& error) {
    JsonValueOut out;
    RunOutcome const outcome = RunScenario(scenario, file_name, options, out, error);
    document = outcome == RunOutcome::Done ? out.Take() : Json();
    return outcome;
}

}  // namespace vorn_cli
