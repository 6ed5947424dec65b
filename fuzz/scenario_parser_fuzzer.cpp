// The fuzz target over the scenario runner of vorn-cae: any bytes, read as a scenario, give either
// a scenario or one line of error that names the file, and a scenario the parser accepts runs to a
// whole document or a refusal of the step that would break the record, never a crash, with
// nothing outstanding after the record's release.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "loader/loaded_plugin.h"
#include "run/scenario.h"
#include "run/scenario_parser.h"
#include "run/scenario_runner.h"

namespace {

constexpr char kFileName[] = "fuzz.json";

// Scenarios that ask for more than this many element slots or tags are read but not run: they are
// valid, and the runner would only spend the fuzzer's memory on them.
constexpr int kMaxRunCount = 5000;
constexpr unsigned int kMaxRunTag = 50000;

[[noreturn]] void Fail(char const* what, std::string const& detail) {
    std::fprintf(stderr, "scenario_parser_fuzzer: %s: %s\n", what, detail.c_str());
    std::abort();
}

bool Small(std::optional<int> const& count) {
    return !count || *count <= kMaxRunCount;
}

bool WorthRunning(vorn_cli::Scenario const& scenario) {
    vorn_sandbox::RecordDesc const& record = scenario.record;
    if (!Small(record.element_count) || !Small(record.plot_element_total)) return false;
    std::map<unsigned int, vorn_sandbox::Kind> const named = vorn_cli::NamedObjects(scenario);
    if (!named.empty() && named.rbegin()->first > kMaxRunTag) return false;
    for (vorn_cli::Step const& step : scenario.steps) {
        if (!Small(step.record.element_count) || !Small(step.record.plot_element_total))
            return false;
    }
    return true;
}

void ExpectOneLineNaming(std::string const& error, char const* where) {
    std::string const prefix = std::string(kFileName) + ": ";
    if (error.compare(0, prefix.size(), prefix) != 0)
        Fail(where, "error does not name the file: " + error);
    // One line of printable text: whatever of the input it quotes is escaped.
    for (char c : error) {
        auto const byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) Fail(where, "error with a control character: " + error);
    }
    if (error.find("\xE2\x80\xA8") != std::string::npos ||
        error.find("\xE2\x80\xA9") != std::string::npos)
        Fail(where, "error with a line separator: " + error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The plug-in stays loaded for the whole run, so the runner's loads only count references
    // instead of mapping the library for every input.
    static vorn_sandbox::LoadedPlugin& plugin = *new vorn_sandbox::LoadedPlugin();
    std::string detail;
    if (plugin.Load(VORN_CAE_PLUGIN_PATH, detail) != vorn_sandbox::LoadFailure::None)
        Fail("cannot load the plug-in", detail);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string const text(reinterpret_cast<char const*>(data), size);
    vorn_cli::Scenario scenario;
    std::string error;
    if (!vorn_cli::ParseScenario(text, kFileName, scenario, error)) {
        ExpectOneLineNaming(error, "refused scenario");
        return 0;
    }
    if (!error.empty()) Fail("an accepted scenario with an error", error);
    if (!WorthRunning(scenario)) return 0;

    vorn_cli::RunOptions options;
    options.trace = (size % 2) == 0;
    options.plugin_path = VORN_CAE_PLUGIN_PATH;
    vorn_cli::Json document;
    switch (vorn_cli::RunScenario(scenario, kFileName, options, document, error)) {
        case vorn_cli::RunOutcome::Done: {
            if (!document.is_object() || !document.contains("steps") ||
                !document.contains("record") || !document.contains("host")) {
                Fail("a run gave a partial document", vorn_cli::WriteJson(document));
            }
            auto const outstanding = document["host"]["outstanding_allocations"];
            if (!outstanding.is_number() || outstanding.get<long long>() != 0)
                Fail("allocations outstanding after the run", outstanding.dump());
            if (vorn_cli::WriteJson(document).empty()) Fail("an empty document", text);
            break;
        }
        case vorn_cli::RunOutcome::ScenarioRefused:
            if (!document.is_null()) Fail("a refused run left a document", error);
            ExpectOneLineNaming(error, "refused run");
            break;
        case vorn_cli::RunOutcome::PluginUnavailable:
            Fail("the plug-in is unavailable", error);
    }
    return 0;
}
