// Tests of `vorn-cae run`'s pieces: the scenario parser's refusals and defaults, the JSON writer's
// reals and layout, and the runner over the shipped plug-in (what a step shows, when the fault
// count starts, which tags made objects get, refusals that only a run can find).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "json_writer.h"
#include "scenario_parser.h"
#include "scenario_runner.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using vorn_cli::Json;
using vorn_sandbox::Kind;

/// A valid scenario: two faces of one triangle each, every node with its entries, one set-up.
Json BaseScenario() {
    // The unit square is cut along the diagonal from node 0 to node 2. Those two nodes belong to
    // both faces and so have two entries each, six in all. Tests below refer to entries by
    // position: entry 1 is node 1 on face 5, entry 4 is node 2 on face 6. Each call parses a fresh
    // document, so a test may change its own freely.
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

// Gives the error line, or "(accepted)" when the parser takes the text, so that a wrongly accepted
// scenario shows up as a plain mismatch.
std::string Refusal(std::string const& text) {
    vorn_cli::Scenario scenario;
    std::string error;
    if (vorn_cli::ParseScenario(text, "bad.json", scenario, error)) return "(accepted)";
    return error;
}

// The document goes through its text form so that the real parser reads it. ASSERT_TRUE cannot be
// used in a function that returns a value, so after a refusal the test goes on with whatever the
// parser left in `scenario`.
vorn_cli::Scenario Parsed(Json const& document) {
    vorn_cli::Scenario scenario;
    std::string error;
    EXPECT_TRUE(vorn_cli::ParseScenario(document.dump(), "good.json", scenario, error)) << error;
    return scenario;
}

// ---------------------------------------------------------------------------------------------
// Refused scenarios: one change of the base scenario each, and the one line it must give.

struct RefusalCase {
    char const* name;
    // Edits a fresh base scenario in place; it must introduce one fault only, since the message is
    // compared whole.
    std::function<void(Json&)> change;
    char const* message;
};

void PrintTo(RefusalCase const& c, std::ostream* out) {
    *out << c.name;
}

// The non-const operator[] would create an absent "record" instead of failing, which suits only
// documents that have one.
Json& Record(Json& scenario) {
    return scenario["record"];
}

// The limit rows step just past an edge: 2147483648 is one above the largest 32-bit int,
// -2147483649 one below the smallest, and 4294967296 one above the largest 32-bit word. In the
// braces, a list whose items are all pairs starting with a string becomes a JSON object; other
// lists become arrays.
std::vector<RefusalCase> const kRefusals = {
    {"WrongTypeOfOption", [](Json& s) { Record(s)["calc_mode"] = "zero"; },
     "bad.json: record.calc_mode: expected an integer, got a string"},
    {"RealWhereIntegerIsDue", [](Json& s) { Record(s)["elements"][1]["nodes"][0] = 1.5; },
     "bad.json: record.elements[1].nodes[0]: expected an integer, got 1.5"},
    {"MisspeltMember", [](Json& s) { Record(s)["element_cuont"] = 3; },
     "bad.json: record.element_cuont: unknown member"},
    {"MissingRequiredMember", [](Json& s) { Record(s).erase("nodes"); },
     "bad.json: record.nodes: missing (required)"},
    {"TwoNodesOfATriangle",
     [](Json& s) {
         Record(s)["elements"][0]["nodes"] = {0, 1};
     },
     "bad.json: record.elements[0].nodes: expected 3 node indices, got 2"},
    {"EntryOfNoNode", [](Json& s) { Record(s)["entries"][3]["node"] = 4; },
     "bad.json: record.entries[3].node: node 4 out of range (4 nodes)"},
    {"FaceElementsKeyNotATag",
     [](Json& s) {
         Record(s)["face_elements"] = {{"five", {0}}};
     },
     "bad.json: record.face_elements.five: expected a tag as the member name"},
    {"TagAboveTheLimit", [](Json& s) { Record(s)["owner_tag"] = 1000001; },
     "bad.json: record.owner_tag: 1000001 is above 1000000"},
    {"NegativeTag",
     [](Json& s) {
         s["host"] = {{"work_part", -3}};
     },
     "bad.json: host.work_part: -3 is below 0"},
    {"NumberBeyondItsFieldsType", [](Json& s) { Record(s)["node_count"] = 2147483648; },
     "bad.json: record.node_count: 2147483648 is above 2147483647"},
    {"NegativeNumberBeyondItsFieldsType",
     [](Json& s) {
         // The whole step is replaced, since `mode` belongs to a range call and the base step is a
         // set-up.
         s["steps"][0] = {{"call", "range"}, {"mode", -2147483649LL}};
     },
     "bad.json: steps[0].mode: -2147483649 is below -2147483648"},
    {"WordBeyond32Bits", [](Json& s) { Record(s)["elements"][0]["flags"] = 4294967296LL; },
     "bad.json: record.elements[0].flags: 4294967296 is above 4294967295"},
    // The elements array holds `element_count` elements; the runner lays out only those listed.
    {"ElementCountAboveTheElementsListed", [](Json& s) { Record(s)["element_count"] = 3; },
     "bad.json: record.element_count: 3 is above the 2 elements described"},
    {"SetElementCountAboveTheElementsListed",
     [](Json& s) {
         // The count is checked against the elements listed even when it arrives in a later step
         // and not in the record.
         s["steps"][0] = {{"set", {{"element_count", 5}}}};
     },
     "bad.json: steps[0].set.element_count: 5 is above the 2 elements described"},
    {"PointOfTwoCoordinates",
     [](Json& s) {
         Record(s)["nodes"][2] = {1, 1};
     },
     "bad.json: record.nodes[2]: expected 3 coordinates, got 2"},
    {"NumberGivenAsOtherText", [](Json& s) { Record(s)["nodes"][2][0] = "NaN"; },
     "bad.json: record.nodes[2][0]: expected a number, \"nan\", \"inf\" or \"-inf\", got \"NaN\""},
    {"StepOfNoKind",
     [](Json& s) {
         // "via" only qualifies a call, so it does not give the step a kind by itself.
         s["steps"][0] = {{"via", "export"}};
     },
     "bad.json: steps[0]: expected one of the members \"call\", \"set\", \"set_element\", "
     "\"set_entry\", \"set_host\""},
    {"StepOfTwoKinds", [](Json& s) { s["steps"][0]["set"] = Json::object(); },
     "bad.json: steps[0]: \"call\" and \"set\" in one step; give each its own step"},
    {"UnknownOperation", [](Json& s) { s["steps"][0]["call"] = "setpu"; },
     "bad.json: steps[0].call: unknown operation \"setpu\" (setup, update, filler, range)"},
    {"MemberOfAnotherOperation", [](Json& s) { s["steps"][0]["faces"] = {5}; },
     "bad.json: steps[0].faces: unknown member"},
    {"FillerThroughTheInterface",
     [](Json& s) {
         s["steps"][0] = {{"call", "filler"}, {"via", "interface"}};
     },
     "bad.json: steps[0].via: the filler mesh has no interface operation"},
    {"UnknownRoute", [](Json& s) { s["steps"][0]["via"] = "registry"; },
     "bad.json: steps[0].via: expected \"interface\" or \"export\", got \"registry\""},
    // Start 12 has the driver read entries 0 to ranges - 1, beyond the list's end.
    {"RangeListShorterThanTheEntriesRead",
     [](Json& s) {
         // range_max has the three entries needed and range_min only two, so the refusal must name
         // range_min.
         s["steps"][0] = Json::parse(R"({"call": "range", "mode": 1, "ranges": 3, "start": 12,
                                         "range_min": [0, 1], "range_max": [1, 2, 3]})");
     },
     "bad.json: steps[0].range_min: 2 entries; the driver reads entries 0 to 2"},
    {"SetElementOutOfRange",
     [](Json& s) {
         // With two elements the valid indices are 0 and 1, so 2 is the first one outside.
         s["steps"][0] = {{"set_element", {{"index", 2}}}};
     },
     "bad.json: steps[0].set_element.index: element 2 out of range (2 elements)"},
    {"EntryResultRemoved",
     [](Json& s) {
         // A null is meaningful for the "throw" member of a set_host step, where it disarms the
         // fault, but an entry's result has no such reading.
         s["steps"][0] = {{"set_entry", {{"index", 0}, {"result", nullptr}}}};
     },
     "bad.json: steps[0].set_entry.result: expected an object, got null"},
    {"FaultOfNoKind",
     [](Json& s) {
         s["host"] = {{"throw", {{"op", "SM_calloc"}, {"kind", "bad_alloc"}}}};
     },
     "bad.json: host.throw.kind: expected \"std\" or \"host\", got \"bad_alloc\""},
    {"FaultAtCallZero",
     [](Json& s) {
         // Calls are counted from 1, so `nth` 0 could not name one.
         s["host"] = {{"throw", {{"op", "SM_calloc"}, {"nth", 0}}}};
     },
     "bad.json: host.throw.nth: 0 is below 1"},
    {"NoSteps", [](Json& s) { s.erase("steps"); }, "bad.json: steps: missing (required)"},
};

class ScenarioRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ScenarioRefusalTest, NamesFileAndPlace) {
    // The unchanged scenario is tried first; otherwise a fault in the base itself could be taken
    // for the effect of the change.
    Json scenario = BaseScenario();
    ASSERT_EQ(Refusal(scenario.dump()), "(accepted)") << "the base scenario must be valid";
    GetParam().change(scenario);
    EXPECT_EQ(Refusal(scenario.dump()), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ScenarioRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](auto const& info) { return std::string(info.param.name); });

TEST(ScenarioParserTest, TextThatIsNotJsonIsRefusedWithLineAndColumn) {
    EXPECT_THAT(Refusal("{\n  \"record\": }\n"),
                StartsWith("bad.json: line 2, column 13: syntax error while parsing value"));
    // The text ends after 26 characters with its outer object still open, so the error is placed
    // at column 27, just past the end.
    EXPECT_THAT(Refusal(R"({"record": {}, "steps": [])"),
                StartsWith("bad.json: line 1, column 27: syntax error"));
    EXPECT_EQ(Refusal("[1]"), "bad.json: expected an object, got an array");
}

TEST(ScenarioParserTest, ANumberBeyondTheRangeOfADoubleIsRefused) {
    // The text is well-formed JSON and only the value overflows, so no line or column is required
    // here, merely a refusal that names the file.
    EXPECT_THAT(Refusal(R"({"record": {"nodes": [[1e999, 0, 0]]}, "steps": []})"),
                StartsWith("bad.json: "));
}

// ---------------------------------------------------------------------------------------------
// Accepted scenarios

TEST(ScenarioParserTest, FillsTheDefaults) {
    vorn_cli::Scenario scenario = Parsed(BaseScenario());
    EXPECT_EQ(scenario.host.work_part, 1u);
    EXPECT_EQ(scenario.host.root_part, 1u);
    EXPECT_FALSE(scenario.host.sets_fault);
    // The size is asserted, not just expected, because the lines after it index into the list.
    ASSERT_EQ(scenario.record.elements.size(), 2u);
    EXPECT_EQ(scenario.record.elements[1].id, 1) << "an element's id defaults to its index";
    EXPECT_FALSE(scenario.record.elements[0].result);
    EXPECT_FALSE(scenario.record.element_count) << "left to the record builder";
    EXPECT_EQ(scenario.record.plot_active, 1);
    ASSERT_EQ(scenario.steps.size(), 1u);
    EXPECT_EQ(scenario.steps[0].route, vorn_cli::Route::Interface);
}

// A tag can be named in several roles, yet the host can hold just one object for it, so the
// strongest role decides. Tag 6 is an element's face and an rm part and becomes a part; tag 5 is a
// face and the owner and becomes a face.
TEST(ScenarioParserTest, GivesEveryNamedTagOneKindPartBeforeFaceBeforeObject) {
    Json document = BaseScenario();
    document["host"] = {{"root_part", 2}, {"rm_parts", {{"2", 6}}}};
    Record(document)["owner_tag"] = 5;
    // Tag 40 occurs in this step alone and 41 only in the next, so the steps must be searched as
    // well as the record.
    document["steps"].push_back({{"call", "range"}, {"faces", {5, 40}}});
    document["steps"].push_back({{"set", {{"owner_tag", 41}}}});
    document["steps"].push_back({{"set_host", {{"work_part", 0}}}});

    std::map<unsigned int, Kind> const expected = {{1, Kind::Part},  {2, Kind::Part},
                                                   {5, Kind::Face},  {6, Kind::Part},
                                                   {40, Kind::Face}, {41, Kind::Object}};
    EXPECT_EQ(vorn_cli::NamedObjects(Parsed(document)), expected)
        << "6 is a face and an rm part, 5 a face and the owner; tag 0 names nothing";
}

TEST(ScenarioParserTest, ReadsNonFiniteRealsNegativeZeroAndWordsAsGiven) {
    Json document = BaseScenario();
    Record(document)["calc_mode"] = -1;
    Record(document)["elements"][0]["result"] = {{"thickness", -0.0}};
    document["steps"][0] = Json::parse(R"({"call": "range", "lower": "-inf", "upper": "inf",
                                           "range_min": ["nan"]})");
    vorn_cli::Scenario scenario = Parsed(document);

    EXPECT_EQ(scenario.record.calc_mode, 0xFFFFFFFFu) << "-1 stands for its two's complement";
    ASSERT_TRUE(scenario.record.elements[0].result);
    double const zero = scenario.record.elements[0].result->thickness;
    // -0.0 equals 0.0, so the sign bit has to be checked separately to show that the sign survived
    // both the writing and the reading.
    EXPECT_TRUE(zero == 0.0 && std::signbit(zero));
    vorn_cli::RangeArguments const& range = scenario.steps[0].range;
    EXPECT_EQ(range.lower, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(range.upper, std::numeric_limits<double>::infinity());
    ASSERT_EQ(range.range_min.size(), 1u);
    // A NaN is unequal to itself, which rules out EXPECT_EQ.
    EXPECT_TRUE(std::isnan(range.range_min[0]));
}

TEST(ScenarioParserTest, EchoesAStepsMembersInTheOrderTheOutputPrintsThem) {
    Json document = BaseScenario();
    // The members are given out of order on purpose. The echo sorts them into a fixed order,
    // writes `lower` as 1.0 because it is a real, leaves the faces as listed and adds no defaults.
    document["steps"][0] = Json::parse(
        R"({"via": "export", "start": 2, "lower": 1, "call": "range", "faces": [6, 5]})");
    document["steps"].push_back(
        Json::parse(R"({"set_host": {"throw": null, "rm_parts": {"9": 0, "3": 4}}})"));
    vorn_cli::Scenario scenario = Parsed(document);

    EXPECT_EQ(scenario.steps[0].echo.dump(),
              R"({"call":"range","faces":[6,5],"lower":1.0,"start":2,"via":"export"})");
    // The keys of rm_parts come out ascending, 3 before 9, although they were given the other way
    // round.
    EXPECT_EQ(scenario.steps[1].echo.dump(),
              R"({"set_host":{"rm_parts":{"3":4,"9":0},"throw":null}})");
    // The flag tells "throw given as null" from "throw not given": both leave `fault` empty, but
    // only the first changes what is armed.
    EXPECT_TRUE(scenario.steps[1].host.sets_fault);
    EXPECT_FALSE(scenario.steps[1].host.fault) << "a null throw disarms the fault";
}

// ---------------------------------------------------------------------------------------------
// The JSON writer

struct RealCase {
    double value;
    char const* text;
};

TEST(JsonWriterTest, WritesRealsShortestAndAlwaysAsReals) {
    // The rows around 1e-10 and 1e21 pin the exponent notation: a plus sign for positive
    // exponents, and no ".0" added after one.
    RealCase const cases[] = {
        {2.0, "2.0"},           {-0.0, "-0.0"},
        {0.0, "0.0"},           {0.1, "0.1"},
        {-2.5, "-2.5"},         {1e-10, "1e-10"},
        {9.9e-11, "9.9e-11"},   {1.0 / 3.0, "0.3333333333333333"},
        {123456.0, "123456.0"}, {1e21, "1e+21"},
        {5e-324, "5e-324"},     {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    for (RealCase const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vorn_cli::FormatReal(c.value), c.text);
    }
}

TEST(JsonWriterTest, RealsReadBackToTheSameBits) {
    std::mt19937_64 bits(20240611);
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t pattern = bits();
        double value;
        // Copying the bytes gives the double with exactly these bits; a cast would convert the
        // integer's numeric value instead.
        std::memcpy(&value, &pattern, sizeof value);
        if (!std::isfinite(value)) continue;
        std::string const text = vorn_cli::FormatReal(value);
        double back = 0;
        auto read = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(read.ptr, text.data() + text.size()) << text;
        std::uint64_t back_pattern;
        std::memcpy(&back_pattern, &back, sizeof back);
        // The comparison is on the patterns, so a lost sign on a zero would fail too.
        ASSERT_EQ(back_pattern, pattern) << text;
    }
}

TEST(JsonWriterTest, WritesValuesThatAreNotFiniteAsStrings) {
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    // Number gives a JSON string for a value JSON cannot express, in the same spelling that the
    // parser accepts for reals.
    EXPECT_EQ(vorn_cli::Number(nan), Json("nan"));
    EXPECT_EQ(vorn_cli::Number(-nan), Json("nan")) << "the sign of a NaN is not shown";
    EXPECT_EQ(vorn_cli::Number(-inf), Json("-inf"));
    Json document = {{"raw", {nan, inf, -inf}}};
    EXPECT_EQ(vorn_cli::WriteJson(document), "{\"raw\": [\"nan\", \"inf\", \"-inf\"]}\n");
}

TEST(JsonWriterTest, KeepsShortContainersOnOneLineAndBreaksLongOnes) {
    Json document = Json::object();
    document["zeta"] = 1;
    document["alpha"] = {{"file", "a\\b"}, {"xyz", {0.0, -0.0, 2.5}}};
    // The list has to pass the one-line limit while "alpha" stays under it, so that both layouts
    // appear in one text.
    Json longer = Json::array();
    for (int i = 0; i < 40; ++i)
        longer.push_back(100 + i);
    document["long"] = longer;
    std::string const text = vorn_cli::WriteJson(document);

    EXPECT_THAT(text, StartsWith("{\n  \"zeta\": 1,\n  \"alpha\": {\"file\": \"a\\\\b\", "
                                 "\"xyz\": [0.0, -0.0, 2.5]},\n  \"long\": [\n    100,\n"));
    EXPECT_THAT(text, HasSubstr("    138,\n    139\n  ]\n}\n"));
    // Layout must not alter content: the parsed text has to equal the document it came from.
    EXPECT_EQ(Json::parse(text), document) << "the text reads back as the document";
}

// ---------------------------------------------------------------------------------------------
// The runner over the shipped plug-in

class ScenarioRunTest : public ::testing::Test {
protected:
    // Parses the document and runs it against the plug-in whose path the build supplies. The
    // result replaces `document_` and `error_`, so a test with several runs must read one result
    // before starting the next. The file name "run.json" begins the messages of refused runs.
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

TEST_F(ScenarioRunTest, ShowsTracesOnlyWhenAskedAndCountsAllocationsAfterTheRelease) {
    ASSERT_EQ(Run(BaseScenario(), false), vorn_cli::RunOutcome::Done) << error_;
    // Comparing the whole step shows that no `trace`, `threw` or `error` member is present.
    EXPECT_EQ(document_["steps"][0].dump(), R"({"step":0,"call":"setup"})");
    EXPECT_EQ(document_["host"]["outstanding_allocations"], 0);
    ASSERT_EQ(Run(BaseScenario(), true), vorn_cli::RunOutcome::Done) << error_;
    EXPECT_FALSE(document_["steps"][0]["trace"].empty());
}

TEST_F(ScenarioRunTest, CountsTheFaultFromTheFirstStepAndAgainFromEachSetHost) {
    Json scenario = BaseScenario();
    // The expected steps fit one such call per set-up. Steps 0 and 1 make calls 1 and 2, so step 1
    // throws; step 2 passes because the fault is spent. Step 3 arms it anew with the count at
    // zero, so step 4 makes call 1 and step 5 throws.
    scenario["host"] = {{"throw", {{"op", "QX_assign_mesh_nodes_info"}, {"nth", 2}}}};
    scenario["steps"] = Json::parse(R"([
      {"call": "setup"}, {"call": "setup"}, {"call": "setup"},
      {"set_host": {"throw": {"op": "QX_assign_mesh_nodes_info", "nth": 2}}},
      {"call": "setup"}, {"call": "setup"}
    ])");
    ASSERT_EQ(Run(scenario), vorn_cli::RunOutcome::Done) << error_;
    std::vector<std::size_t> threw;
    for (Json const& step : document_["steps"]) {
        // The number is taken from the step itself, which also shows that a set_host step keeps
        // its place in the numbering.
        if (step.contains("threw")) threw.push_back(step["step"].get<std::size_t>());
    }
    EXPECT_EQ(threw, (std::vector<std::size_t>{1, 5})) << "each fault fires once, at its nth call";
    EXPECT_EQ(document_["steps"][1]["threw"], "sandbox: injected fault");
}

TEST_F(ScenarioRunTest, ArmsTheFaultOnlyAfterThePluginHasLoaded) {
    Json scenario = BaseScenario();
    // The plug-in allocates its interface object while it loads: that call is not counted.
    scenario["host"] = {{"throw", {{"op", "CppMemory::allocate"}, {"nth", 1}}}};
    ASSERT_EQ(Run(scenario), vorn_cli::RunOutcome::Done) << error_;
    EXPECT_EQ(document_["steps"][0].dump(), R"({"step":0,"call":"setup"})");
    // A mesh tag other than 0 shows that the set-up did its work, not merely that nothing was
    // thrown.
    EXPECT_NE(document_["record"]["faces"][0]["mesh_tag"], 0);
}

TEST_F(ScenarioRunTest, MadeObjectsGetTagsAboveEveryTagTheScenarioNames) {
    Json scenario = BaseScenario();
    // The scenario now names tags 1, 5, 6 and 40, of which 40 appears only here. They fill objects
    // 0 to 3 in ascending order, so the next tag handed out is 41.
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
    // The range call in step 0 allocates lists for this one element. Step 1 keeps the count at 1
    // and passes. Step 2 asks for 2, which the parser allows because two elements are described,
    // but which the allocated lists cannot hold; only the run can know that.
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

TEST_F(ScenarioRunTest, SkipsInterfaceStepsWhenTheRegisteredObjectIsNull) {
    Json scenario = BaseScenario();
    scenario["host"] = {{"allocator_null", true}};
    // The two steps differ only in their route, so the mesh found at the end must come from the
    // second, as the first is skipped.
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
    // Only element 0 gets a result, and its thickness of 1.0 lies between the range step's bounds
    // 0 and 2; that is why the range mesh has one element.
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

TEST_F(ScenarioRunTest, AFaultAtAnyCallOfACleanRunSurfacesInACompleteDocument) {
    Json scenario = EveryOperation();
    // This clean run, traced, supplies the list of calls to fail. Its numbering fits the faults
    // armed later, because they too are counted from the first step.
    ASSERT_EQ(Run(scenario, true), vorn_cli::RunOutcome::Done) << error_;
    std::vector<std::pair<std::string, int>> calls;
    std::map<std::string, int> seen;
    for (Json const& step : document_["steps"]) {
        for (Json const& call : step["trace"]) {
            std::string const op = call["op"].get<std::string>();
            // The running count per operation gives each call its `nth`: the third call of an
            // operation is stored with 3. The destructor is left out, as an exception leaving a
            // destructor normally ends the program.
            if (op != "Severe::~Severe") calls.emplace_back(op, ++seen[op]);
        }
    }
    // Guards against an empty or very short trace, with which the loop below would pass while
    // testing next to nothing.
    ASSERT_GT(calls.size(), 100u);
    for (auto const& [op, nth] : calls) {
        for (char const* kind : {"std", "host"}) {
            SCOPED_TRACE(op + " #" + std::to_string(nth) + " (" + kind + ")");
            // The whole host section is replaced, so exactly one fault is armed in each run. Every
            // call is tried with both kinds of exception, which makes over 200 runs.
            scenario["host"] = {{"throw", {{"op", op}, {"nth", nth}, {"kind", kind}}}};
            ASSERT_EQ(Run(scenario), vorn_cli::RunOutcome::Done) << error_;
            // A step that throws must not cut the document short: the steps after it are still run
            // and listed.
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
    vorn_cli::RunOptions options;
    options.plugin_path = "/no/such/folder/libvorn_cae.so";
    vorn_cli::Scenario scenario = Parsed(BaseScenario());
    // RunScenario is called directly because the fixture's Run always uses the built plug-in's
    // path.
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
    char const* name;
    std::function<void(Json&)> change;
    /// What the document shows of the plug-in's documented behaviour.
    std::function<void(Json const& document)> check;
};

void PrintTo(ReplayCase const& c, std::ostream* out) {
    *out << c.name;
}

// Takes a position in the face table, not a tag: with the base scenario 0 is face 5 and 1 is face
// 6. On a const document operator[] does not add an absent member, so the position must exist.
Json const& FaceOf(Json const& document, std::size_t i) {
    return document["record"]["faces"][i];
}

// A `mesh_tag` of 0 means that no mesh was left for the face, so the checks tell a failed face
// from one that was built. The row that erases entry 4 takes away node 2's entry for face 6, which
// leaves face 5 unaffected.
std::vector<ReplayCase> const kReplays = {
    {"ElementNodeBeyondTheNodes", [](Json& s) { Record(s)["elements"][1]["nodes"][1] = 7; },
     [](Json const& d) {
         EXPECT_EQ(FaceOf(d, 1)["mesh_tag"], 0) << "face 6's build fails and is rolled back";
         EXPECT_NE(FaceOf(d, 0)["mesh_tag"], 0);
     }},
    {"NodeWithoutEntryForItsFace", [](Json& s) { Record(s)["entries"].erase(4); },
     [](Json const& d) { EXPECT_EQ(FaceOf(d, 1)["mesh_tag"], 0); }},
    {"TwoEntriesOfANodeForOneFace",
     [](Json& s) {
         // The base has six entries, so this one lands at index 6. It repeats the node and face of
         // entry 1, which comes first and is the one used.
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
         // Both faces of the elements are in the table, and 9, the face with a list of its own, is
         // not.
         Record(s)["faces"] = {5, 6};
         Record(s)["face_elements"] = {{"9", {0}}};
     },
     [](Json const& d) { EXPECT_NE(FaceOf(d, 0)["mesh_tag"], 0); }},
    {"FaceElementIndexBeyondTheElements",
     [](Json& s) {
         // With two elements, 2 is the first index past the end and -1 lies before the start, so
         // each face tests one side of the range.
         Record(s)["face_elements"] = {{"5", {0, 2}}, {"6", {-1}}};
     },
     [](Json const& d) {
         EXPECT_EQ(FaceOf(d, 0)["mesh_tag"], 0) << "an element index outside fails the build";
         EXPECT_EQ(FaceOf(d, 1)["mesh_tag"], 0);
     }},
    {"PlotTotalBelowAFacesElements",
     [](Json& s) {
         // Face 5 lists element 0 twice and needs two plot slots, while the total allows one. Face
         // 6 needs a single slot and still fits.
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
         // The negative total is treated as none: the capacity is 0 and no slots are allocated.
         EXPECT_EQ(d["record"]["plot_capacity"], 0);
         EXPECT_TRUE(d["record"]["plot_result"]["slots"].is_null());
     }},
    {"LabelsAtTheEndsOfAnInt",
     [](Json& s) {
         // All three labels are the largest 32-bit int, so adding even 1 to one of them in int
         // arithmetic would overflow. The range step is added so that its mesh is built from these
         // values too.
         Record(s)["node_count"] = 2147483647;
         Record(s)["elements"][0]["id"] = 2147483647;
         Record(s)["entries"][0]["label"] = 2147483647;
         Record(s)["elements"][0]["result"] = {{"thickness", 0.5}};
         s["steps"].push_back({{"call", "range"}, {"faces", {5, 6}}, {"upper", 1}});
     },
     [](Json const& d) { EXPECT_NE(d["record"]["range_mesh_tag"], 0); }},
    {"RangeStartsFarOutside",
     [](Json& s) {
         // The steps replace the set-up and pair extreme values: the largest count with the
         // smallest start, then a count of 1 with the largest start. Each list has one entry, so
         // an index derived from such a start falls far outside it.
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
         s["steps"][0] = {{"call", "range"}, {"faces", {5}}, {"mode", 1}, {"ranges", 12}};
     },
     [](Json const& d) { EXPECT_EQ(d["record"]["range_mesh_tag"], 0); }},
    {"FillerElementNodeBeyondTheFillerNodes",
     [](Json& s) {
         Record(s)["owner_tag"] = 3;
         // There is one filler node, index 0. The first three corners use it and the fourth, 1, is
         // just past the end.
         Record(s)["filler"] = Json::parse(
             R"({"nodes": [{"label": 1, "xyz": [0, 0, 0]}],
                 "elements": [{"nodes": [0, 0, 0, 1], "thickness": 1}]})");
         s["steps"][0] = {{"call", "filler"}};
     },
     [](Json const& d) { EXPECT_EQ(d["record"]["filler"]["mesh_tag"], 0); }},
    {"FillerElementsWithoutNodes",
     [](Json& s) {
         Record(s)["owner_tag"] = 3;
         // The "nodes" member is left out altogether, so none of the indices 0 to 3 has a node
         // behind it.
         Record(s)["filler"] = Json::parse(R"({"elements": [{"nodes": [0, 1, 2, 3],
                                                              "thickness": 1}]})");
         s["steps"][0] = {{"call", "filler"}};
     },
     [](Json const& d) {
         EXPECT_EQ(d["record"]["filler"]["mesh_tag"], 0);
         // The four objects are those the scenario names: part 1, owner 3 and faces 5 and 6.
         EXPECT_EQ(d["host"]["objects"].size(), 4u) << "nothing made";
     }},
};

// Joins the parameter interface to the existing fixture to reuse its Run. Deriving from
// TestWithParam instead would bring in a second ::testing::Test base.
class ReplayTest : public ScenarioRunTest, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(ReplayTest, RunsToADocumentWithNothingOutstanding) {
    Json scenario = BaseScenario();
    GetParam().change(scenario);
    // Done is asserted first because the case's check reads members that exist only in a complete
    // document. Each row must also leave no allocation behind, whatever else it shows.
    ASSERT_EQ(Run(scenario), vorn_cli::RunOutcome::Done) << error_;
    EXPECT_EQ(document_["host"]["outstanding_allocations"], 0);
    GetParam().check(document_);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ReplayTest, ::testing::ValuesIn(kReplays),
                         [](auto const& info) { return std::string(info.param.name); });

TEST_F(ScenarioRunTest, SetsTheHostsAllocationBudgetBeforeTheSteps) {
    vorn_cli::RunOptions options;
    // The size_t comes before the shift because 2 << 30 is 2147483648, one more than a 32-bit int
    // can hold.
    EXPECT_EQ(options.memory_budget, std::size_t{2} << 30);
    options.plugin_path = VORN_CAE_PLUGIN_PATH;
    options.memory_budget = 123456789;
    vorn_cli::Scenario scenario = Parsed(BaseScenario());
    ASSERT_EQ(vorn_cli::RunScenario(scenario, "run.json", options, document_, error_),
              vorn_cli::RunOutcome::Done);
    EXPECT_EQ(vorn_sandbox::Config().allocation_budget, 123456789u);
}

}  // namespace
