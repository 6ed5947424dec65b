// Tests of the runner over the shipped plug-in: what a step shows, when the fault count starts,
// which tags made objects get, refusals that only a run can find, records outside the callers'
// limits replayed as given, and the host's allocation budget.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "host/sandbox_host.h"
#include "run/scenario_runner.h"
#include "scenario_test_support.h"

namespace {

using ::testing::HasSubstr;
using vorn_cli::Json;
using vorn_cli_test::BaseScenario;
using vorn_cli_test::Parsed;
using vorn_cli_test::Record;

// ---------------------------------------------------------------------------------------------
// The runner over the shipped plug-in

class ScenarioRunTest : public ::testing::Test {
protected:
    // The scenario goes through the real parser on its way in, so a case has to be one the parser
    // accepts. Each call hands the same `document_` and `error_` to the runner, so what a test
    // reads after two runs belongs to the later one.
    vorn_cli::RunOutcome Run(Json const& scenario_document, bool trace = false) {
        vorn_cli::Scenario scenario = Parsed(scenario_document);
        vorn_cli::RunOptions options;
        options.trace = trace;
        options.plugin_path = VORN_CAE_PLUGIN_PATH;
        return vorn_cli::RunScenario(scenario, "run.json", options, document_, error_);
    }

    Json document_;
    std::string error_;
};

// The exact text of step 0 pins the order of its members as well as the absence of a trace,
// because an extra member would change the dump.
TEST_F(ScenarioRunTest, ShowsTracesOnlyWhenAskedAndCountsAllocationsAfterTheRelease) {
    ASSERT_EQ(Run(BaseScenario(), false), vorn_cli::RunOutcome::Done) << error_;
    EXPECT_EQ(document_["steps"][0].dump(), R"({"step":0,"call":"setup"})");
    EXPECT_EQ(document_["host"]["outstanding_allocations"], 0);
    ASSERT_EQ(Run(BaseScenario(), true), vorn_cli::RunOutcome::Done) << error_;
    EXPECT_FALSE(document_["steps"][0]["trace"].empty());
}

TEST_F(ScenarioRunTest, CountsTheFaultFromTheFirstStepAndAgainFromEachSetHost) {
    Json scenario = BaseScenario();
    // The second call falls in step 1 when each set-up makes one such call. `set_host` is step 3
    // and starts the count anew, so steps 4 and 5 make calls 1 and 2 and the fault shows in step
    // 5. Step 2 stays clean because a fault that has fired does not fire again.
    scenario["host"] = {{"throw", {{"op", "QX_assign_mesh_nodes_info"}, {"nth", 2}}}};
    scenario["steps"] = Json::parse(R"([
      {"call": "setup"}, {"call": "setup"}, {"call": "setup"},
      {"set_host": {"throw": {"op": "QX_assign_mesh_nodes_info", "nth": 2}}},
      {"call": "setup"}, {"call": "setup"}
    ])");
    ASSERT_EQ(Run(scenario), vorn_cli::RunOutcome::Done) << error_;
    std::vector<std::size_t> threw;
    for (Json const& step : document_["steps"]) {
        if (step.contains("threw")) threw.push_back(step["step"].get<std::size_t>());
    }
    EXPECT_EQ(threw, (std::vector<std::size_t>{1, 5})) << "each fault fires once, at its nth call";
    EXPECT_EQ(document_["steps"][1]["threw"], "sandbox: injected fault");
}

TEST_F(ScenarioRunTest, ArmsTheFaultOnlyAfterThePluginHasLoaded) {
    Json scenario = BaseScenario();
    // The plug-in allocates its interface object while it loads: that call is not counted.
    scenario["host"] = {{"throw", {{"op", "CppMemory::allocate"}, {"nth", 1}}}};
    // With `nth` 1, counting the call made during loading would spend the fault there or stop the
    // load. A step without `threw`, together with a face that got its mesh, shows that neither
    // happened.
    ASSERT_EQ(Run(scenario), vorn_cli::RunOutcome::Done) << error_;
    EXPECT_EQ(document_["steps"][0].dump(), R"({"step":0,"call":"setup"})");
    EXPECT_NE(document_["record"]["faces"][0]["mesh_tag"], 0);
}

TEST_F(ScenarioRunTest, MadeObjectsGetTagsAboveEveryTagTheScenarioNames) {
    Json scenario = BaseScenario();
    // The record names only faces 5 and 6, and tag 40 appears in this step alone. Tags counted
    // from the record would begin at 7, so 41 as the first made tag proves that the steps are
    // searched as well.
    scenario["steps"].push_back({{"call", "range"}, {"faces", {5, 40}}, {"lower", 9}});
    ASSERT_EQ(Run(scenario), vorn_cli::RunOutcome::Done) << error_;
    Json const& objects = document_["host"]["objects"];
    ASSERT_GE(objects.size(), 4u);
    EXPECT_EQ(objects[3].dump(), R"({"tag":40,"kind":"face"})");
    EXPECT_EQ(objects[4]["tag"], 41);
    EXPECT_EQ(objects[4]["kind"], "mesh") << "the first object the plug-in made";
}

TEST_F(ScenarioRunTest, RefusesAnElementCountAboveTheRangeListsAlreadyAllocated) {
    Json scenario = BaseScenario();
    // The range step allocates its lists for this count of 1. Setting 1 again still fits, but 2
    // does not. The parser lets the 2 pass since the record does have two elements, so only the
    // run, which knows the size of the lists, can refuse it.
    Record(scenario)["element_count"] = 1;
    scenario["steps"] = Json::parse(R"([
      {"call": "range", "faces": [5]},
      {"set": {"element_count": 1}},
      {"set": {"element_count": 2}}
    ])");
    EXPECT_EQ(Run(scenario), vorn_cli::RunOutcome::ScenarioRefused);
    EXPECT_EQ(error_,
              "run.json: steps[2].set.element_count: 2 is above the 1 entries of the range lists "
              "the plug-in allocated");
    EXPECT_TRUE(document_.is_null()) << "no partial document";
}

// Step 0 takes the default route of a set-up, the interface, and is skipped without ending the
// run. The mesh tag at the end can therefore only come from step 1, which goes through the export.
TEST_F(ScenarioRunTest, SkipsInterfaceStepsWhenTheRegisteredObjectIsNull) {
    Json scenario = BaseScenario();
    scenario["host"] = {{"allocator_null", true}};
    scenario["steps"] = Json::parse(R"([{"call": "setup"}, {"call": "setup", "via": "export"}])");
    ASSERT_EQ(Run(scenario), vorn_cli::RunOutcome::Done) << error_;
    EXPECT_EQ(document_["steps"][0]["error"],
              "the registered interface object is null; step skipped");
    EXPECT_FALSE(document_["steps"][1].contains("error"));
    EXPECT_NE(document_["record"]["faces"][0]["mesh_tag"], 0) << "the export still runs";
}

/// Every operation once: set-up, update, a range mesh of one element and a filler quadrilateral.
Json EveryOperation() {
    Json scenario = BaseScenario();
    Record(scenario)["owner_tag"] = 3;
    // Only element 0 gets a result. Its thickness of 1.0 lies between the range step's 0 and 2,
    // while element 1 has no result to compare, which is why the range mesh has one element.
    Record(scenario)["elements"][0]["result"] = {{"thickness", 1.0}};
    Record(scenario)["filler"] = Json::parse(R"({
      "nodes": [{"label": 1, "xyz": [0, 0, 0]}, {"label": 2, "xyz": [1, 0, 0]},
                {"label": 3, "xyz": [1, 1, 0]}, {"label": 4, "xyz": [0, 1, 0]}],
      "elements": [{"nodes": [0, 1, 2, 3], "thickness": 2.5}]})");
    scenario["steps"] = Json::parse(R"([
      {"call": "setup"}, {"call": "update"},
      {"call": "range", "faces": [5, 6], "lower": 0, "upper": 2}, {"call": "filler"}
    ])");
    return scenario;
}

// A clean traced run lists every host call. The scenario is then run again for each of them, once
// per kind of exception, with the fault placed on exactly that call. This relies on the calls
// before the fault being the same in each run.
TEST_F(ScenarioRunTest, AFaultAtAnyCallOfACleanRunSurfacesInACompleteDocument) {
    Json scenario = EveryOperation();
    ASSERT_EQ(Run(scenario, true), vorn_cli::RunOutcome::Done) << error_;
    std::vector<std::pair<std::string, int>> calls;
    std::map<std::string, int> seen;
    for (Json const& step : document_["steps"]) {
        for (Json const& call : step["trace"]) {
            std::string const op = call["op"].get<std::string>();
            // The counter of an operation starts at 0 and is raised before use, so the calls A, B,
            // A become A 1, B 1, A 2, which matches the one-based `nth`. The destructor is left
            // out because destructors are noexcept by default, and an exception leaving one ends
            // the process.
            if (op != "Severe::~Severe") calls.emplace_back(op, ++seen[op]);
        }
    }
    // Without this floor an empty trace would leave the loops below with nothing to do, and the
    // test would pass without injecting a single fault.
    ASSERT_GT(calls.size(), 100u);
    for (auto const& [op, nth] : calls) {
        for (char const* kind : {"std", "host"}) {
            SCOPED_TRACE(op + " #" + std::to_string(nth) + " (" + kind + ")");
            scenario["host"] = {{"throw", {{"op", op}, {"nth", nth}, {"kind", kind}}}};
            ASSERT_EQ(Run(scenario), vorn_cli::RunOutcome::Done) << error_;
            // All four steps have to be listed even when an early one threw, so a fault must not
            // cut the run short.
            ASSERT_EQ(document_["steps"].size(), 4u);
            std::size_t threw = 0;
            for (Json const& step : document_["steps"]) {
                if (step.contains("threw")) ++threw;
            }
            // Either the plug-in handled the exception (the host recorded it) or it reached the
            // caller; it never vanishes.
            EXPECT_LE(threw, 1u);
            EXPECT_GE(threw + document_["host"]["errors"].size(), 1u);
        }
    }
}

TEST_F(ScenarioRunTest, ReportsAPluginThatCannotBeLoaded) {
    // The options are built here because `Run` fills in the path of the plug-in under test.
    vorn_cli::RunOptions options;
    options.plugin_path = "/no/such/folder/libvorn_cae.so";
    vorn_cli::Scenario scenario = Parsed(BaseScenario());
    EXPECT_EQ(vorn_cli::RunScenario(scenario, "run.json", options, document_, error_),
              vorn_cli::RunOutcome::PluginUnavailable);
    // The message names the absolute path as the platform spells it (a drive and backslashes on
    // Windows).
    std::string const absolute = std::filesystem::absolute(options.plugin_path).string();
    EXPECT_THAT(error_, HasSubstr("cannot load " + absolute));
}

// ---------------------------------------------------------------------------------------------
// Records outside the callers' limits reach the plug-in as given

struct ReplayCase {
    // Becomes the last part of the test's name in GoogleTest, so it must be unique in the table
    // and made of letters and digits only.
    char const* name;
    // Edits a fresh copy of the base scenario before it is parsed. The result may break the
    // callers' limits but must still be something the parser accepts.
    std::function<void(Json&)> change;
    /// What the document shows of the plug-in's documented behaviour.
    std::function<void(Json const& document)> check;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it, a
// failing case would be shown as the raw bytes of the structure.
void PrintTo(ReplayCase const& c, std::ostream* out) {
    *out << c.name;
}

// `i` is a position in the face table and not a tag: in the base scenario 0 is face 5 and 1 is
// face 6. The reference points into `document`, which has to outlive it.
Json const& FaceOf(Json const& document, std::size_t i) {
    return document["record"]["faces"][i];
}

std::vector<ReplayCase> const kReplays = {
    {"ElementNodeBeyondTheNodes", [](Json& s) { Record(s)["elements"][1]["nodes"][1] = 7; },
     [](Json const& d) {
         // Element 1 is the triangle of face 6, and its index 7 lies beyond nodes 0 to 3. Element
         // 0 of face 5 is unchanged, so the failure must stay with one face.
         EXPECT_EQ(FaceOf(d, 1)["mesh_tag"], 0) << "face 6's build fails and is rolled back";
         EXPECT_NE(FaceOf(d, 0)["mesh_tag"], 0);
     }},
    {"NodeWithoutEntryForItsFace", [](Json& s) { Record(s)["entries"].erase(4); },
     [](Json const& d) { EXPECT_EQ(FaceOf(d, 1)["mesh_tag"], 0); }},
    {"TwoEntriesOfANodeForOneFace",
     [](Json& s) {
         // The base scenario has entries 0 to 5, so this one becomes entry 6 and repeats the node
         // and face of entry 1. A search that stops at the first match never reaches it, and its
         // tag stays 0.
         Record(s)["entries"].push_back({{"node", 1}, {"face", 5}, {"label", 9}});
     },
     [](Json const& d) {
         EXPECT_EQ(d["record"]["entries"][6]["face_node_tag"], 0) << "the first one is found";
         EXPECT_NE(d["record"]["entries"][1]["face_node_tag"], 0);
     }},
    {"ElementFaceNotInTheFaceTable", [](Json& s) { Record(s)["faces"] = {5}; },
     [](Json const& d) { EXPECT_EQ(d["record"]["faces"].size(), 1u); }},
    {"FaceElementsOfAFaceNotInTheTable",
     [](Json& s) {
         // Face 9 is given element 0 but is missing from the table of faces 5 and 6. The stray
         // list must not disturb the build of face 5.
         Record(s)["faces"] = {5, 6};
         Record(s)["face_elements"] = {{"9", {0}}};
     },
     [](Json const& d) { EXPECT_NE(FaceOf(d, 0)["mesh_tag"], 0); }},
    {"FaceElementIndexBeyondTheElements",
     [](Json& s) {
         // The record has elements 0 and 1, so 2 is one past the end and -1 lies before the start.
         // Face 5 fails although its first index, 0, is valid.
         Record(s)["face_elements"] = {{"5", {0, 2}}, {"6", {-1}}};
     },
     [](Json const& d) {
         EXPECT_EQ(FaceOf(d, 0)["mesh_tag"], 0) << "an element index outside fails the build";
         EXPECT_EQ(FaceOf(d, 1)["mesh_tag"], 0);
     }},
    {"PlotTotalBelowAFacesElements",
     [](Json& s) {
         // Naming element 0 twice makes face 5 need two plot slots while the total allows one.
         // Face 6 needs a single slot, so it is the one that can still be coloured.
         Record(s)["face_elements"] = {{"5", {0, 0}}};
         Record(s)["plot_element_total"] = 1;
     },
     [](Json const& d) {
         EXPECT_EQ(d["record"]["plot_capacity"], 1);
         std::size_t decorations = 0;
         for (Json const& object : d["host"]["objects"])
             decorations += object["kind"] == "decoration" ? 1 : 0;
         EXPECT_EQ(decorations, 1u) << "face 6's; face 5 does not fit and is not coloured";
     }},
    {"NegativePlotTotal", [](Json& s) { Record(s)["plot_element_total"] = -5; },
     [](Json const& d) {
         // A total of -5 has to end as a capacity of 0 without slots, and not as the huge number
         // it would become as an unsigned size.
         EXPECT_EQ(d["record"]["plot_capacity"], 0);
         EXPECT_TRUE(d["record"]["plot_result"]["slots"].is_null());
     }},
    {"LabelsAtTheEndsOfAnInt",
     [](Json& s) {
         // This is the largest 32-bit int, so adding even 1 to such a count, id or label would
         // overflow. The thickness of 0.5 lies below the added step's `upper` of 1, which gives
         // the range mesh an element to hold.
         Record(s)["node_count"] = 2147483647;
         Record(s)["elements"][0]["id"] = 2147483647;
         Record(s)["entries"][0]["label"] = 2147483647;
         Record(s)["elements"][0]["result"] = {{"thickness", 0.5}};
         s["steps"].push_back({{"call", "range"}, {"faces", {5, 6}}, {"upper", 1}});
     },
     [](Json const& d) { EXPECT_NE(d["record"]["range_mesh_tag"], 0); }},
    {"RangeStartsFarOutside",
     [](Json& s) {
         // Both steps pass the parser's list check. In the first, 12 - `start` is 2147483660,
         // which is beyond `ranges`, so nothing is read. In the second the difference is negative
         // and becomes 0, and the one entry that is read is there.
         s["steps"] = Json::parse(R"([
           {"call": "range", "faces": [5], "mode": 1, "ranges": 2147483647, "start": -2147483648,
            "range_min": [0], "range_max": [1]},
           {"call": "range", "faces": [5], "mode": 1, "ranges": 1, "start": 2147483647,
            "range_min": [0], "range_max": [1]}
         ])");
     },
     [](Json const& d) { EXPECT_EQ(d["record"]["range_count"], 0); }},
    {"RangeListsEmpty",
     [](Json& s) {
         // Twelve ranges are announced but neither list is given. The parser accepts this because
         // the driver reads no entries unless both lists are present.
         s["steps"][0] = {{"call", "range"}, {"faces", {5}}, {"mode", 1}, {"ranges", 12}};
     },
     [](Json const& d) { EXPECT_EQ(d["record"]["range_mesh_tag"], 0); }},
    {"FillerElementNodeBeyondTheFillerNodes",
     [](Json& s) {
         // The filler has node 0 only, so the last index of its element, 1, is exactly one past
         // the end.
         Record(s)["owner_tag"] = 3;
         Record(s)["filler"] = Json::parse(
             R"({"nodes": [{"label": 1, "xyz": [0, 0, 0]}],
                 "elements": [{"nodes": [0, 0, 0, 1], "thickness": 1}]})");
         s["steps"][0] = {{"call", "filler"}};
     },
     [](Json const& d) { EXPECT_EQ(d["record"]["filler"]["mesh_tag"], 0); }},
    {"FillerElementsWithoutNodes",
     [](Json& s) {
         Record(s)["owner_tag"] = 3;
         Record(s)["filler"] = Json::parse(R"({"elements": [{"nodes": [0, 1, 2, 3],
                                                              "thickness": 1}]})");
         s["steps"][0] = {{"call", "filler"}};
     },
     [](Json const& d) {
         EXPECT_EQ(d["record"]["filler"]["mesh_tag"], 0);
         // The four objects are those the scenario itself names: part 1, owner 3 and faces 5 and
         // 6. A fifth would be something the failed filler left behind.
         EXPECT_EQ(d["host"]["objects"].size(), 4u) << "nothing made";
     }},
};

class ReplayTest : public ScenarioRunTest, public ::testing::WithParamInterface<ReplayCase> {};

// Every case shares two demands, whatever it breaks: the run ends as `Done`, and even a build that
// failed half-way gives back what it allocated. The case's own check comes after these.
TEST_P(ReplayTest, RunsToADocumentWithNothingOutstanding) {
    Json scenario = BaseScenario();
    GetParam().change(scenario);
    ASSERT_EQ(Run(scenario), vorn_cli::RunOutcome::Done) << error_;
    EXPECT_EQ(document_["host"]["outstanding_allocations"], 0);
    GetParam().check(document_);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ReplayTest, ::testing::ValuesIn(kReplays),
                         [](auto const& info) { return std::string(info.param.name); });

// The default of 2 << 30 is 2147483648. The host's configuration outlives the run, which is why
// the budget can be read back afterwards.
TEST_F(ScenarioRunTest, SetsTheHostsAllocationBudgetBeforeTheSteps) {
    vorn_cli::RunOptions options;
    EXPECT_EQ(options.memory_budget, std::size_t{2} << 30);
    options.plugin_path = VORN_CAE_PLUGIN_PATH;
    options.memory_budget = 123456789;
    vorn_cli::Scenario scenario = Parsed(BaseScenario());
    ASSERT_EQ(vorn_cli::RunScenario(scenario, "run.json", options, document_, error_),
              vorn_cli::RunOutcome::Done);
    EXPECT_EQ(vorn_sandbox::Config().allocation_budget, 123456789u);
}

TEST_F(ScenarioRunTest, TheRunCommandReadsTheMemoryBudgetAndHandsItToTheHost) {
    std::filesystem::path const file =
        std::filesystem::temp_directory_path() / "vorn_cli_memory_budget_test.json";
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before any command opens it.
    std::ofstream(file) << R"({"record": {"nodes": [], "elements": []}, "steps": []})";
    auto run = [&](std::vector<std::string> arguments) {
        CLI::App app;
        // The three results stay apart: 0 is a finished run, -1 means the command never set an
        // exit code, and -2 means the command line was refused.
        int exit_code = -1;
        AddRunCommand(app, exit_code);
        std::vector<std::string> words = {"run", file.string(), "--plugin", VORN_CAE_PLUGIN_PATH};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::reverse(words.begin(), words.end());  // CLI11 takes the last word first
        try {
            app.parse(words);
        } catch (CLI::ParseError const&) {
            return -2;
        }
        return exit_code;
    };
    // A planted value that neither the option nor the default would give, so the next check can
    // only pass if the command wrote the budget.
    vorn_sandbox::Config().allocation_budget = 7;
    EXPECT_EQ(run({"--memory-budget", "123456789"}), 0);
    EXPECT_EQ(vorn_sandbox::Config().allocation_budget, 123456789u);
    // The previous run left 123456789 behind, so this also shows that a run without the option
    // writes the default instead of keeping the old budget.
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(vorn_sandbox::Config().allocation_budget, std::size_t{2} << 30) << "the default";
    EXPECT_EQ(run({"--memory-budget", "-1"}), -2);
    EXPECT_EQ(run({"--memory-budget", "2GiB"}), -2);
    EXPECT_EQ(run({"--memory-budget", "99999999999999999999"}), -2) << "beyond 64 bits";
    std::filesystem::remove(file);
}

}  // namespace
