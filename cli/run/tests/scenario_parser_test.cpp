// Tests of the scenario reader: what it refuses, with the one line each refusal gives, and what it
// reads from an accepted scenario (defaults, reals, named tags, the echo of every step).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "run/scenario_parser.h"
#include "run/scenario_runner.h"
#include "scenario_test_support.h"

namespace {

using ::testing::StartsWith;
using vorn_cli::Json;
using vorn_cli_test::BaseScenario;
using vorn_cli_test::Parsed;
using vorn_cli_test::Record;
using vorn_cli_test::Refusal;
using vorn_sandbox::Kind;

// ---------------------------------------------------------------------------------------------
// Refused scenarios: one change of the base scenario each, and the one line it must give.

struct RefusalCase {
    // Becomes part of the test's name through the generator below, so it must be unique and made
    // of letters and digits.
    char const* name;
    // Applied to a fresh copy of the base scenario. It should break one thing, since a refusal is
    // a single line and a second fault could hide the first.
    std::function<void(Json&)> change;
    char const* message;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// reports; without it the struct would be shown as raw bytes.
void PrintTo(RefusalCase const& c, std::ostream* out) {
    *out << c.name;
}

// Used twice: each row is a parameter of the refusal test, and the file test runs the same changes
// to compare reading from a file with reading from text. A new row is covered by both.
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
    {"FaceElementsOfOneFaceTwice",
     [](Json& s) {
         // Both keys name tag 5. In text order "005" comes before "5", so the second one met, and
         // named in the message, is "5".
         Record(s)["face_elements"] = {{"5", {0}}, {"005", {1}}};
     },
     "bad.json: record.face_elements.5: face 5 given twice"},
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
         // One below the smallest 32-bit signed integer; the `LL` suffix keeps the literal 64 bits
         // wide on every platform.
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
         // The base scenario describes two elements, and a later `set` step is held to the same
         // bound as the record itself.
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
         // A step gets its kind from one of the five members listed in the message; `via` alone
         // does not make it a call.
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
         // `range_max` has the three entries needed, so the message can concern `range_min` alone.
         s["steps"][0] = Json::parse(R"({"call": "range", "mode": 1, "ranges": 3, "start": 12,
                                         "range_min": [0, 1], "range_max": [1, 2, 3]})");
     },
     "bad.json: steps[0].range_min: 2 entries; the driver reads entries 0 to 2"},
    {"SetElementOutOfRange",
     [](Json& s) {
         // The base scenario's elements have indices 0 and 1, which makes 2 the first index out of
         // range.
         s["steps"][0] = {{"set_element", {{"index", 2}}}};
     },
     "bad.json: steps[0].set_element.index: element 2 out of range (2 elements)"},
    {"EntryResultRemoved",
     [](Json& s) {
         // A null is not the same as leaving `result` out: it is refused here, whereas a null
         // `throw` in `set_host` is accepted.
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
         // Calls are counted from 1, so 0 names no call.
         s["host"] = {{"throw", {{"op", "SM_calloc"}, {"nth", 0}}}};
     },
     "bad.json: host.throw.nth: 0 is below 1"},
    {"NoSteps", [](Json& s) { s.erase("steps"); }, "bad.json: steps: missing (required)"},
};

// Adds nothing to the base class; it exists to carry the parameter type and the suite's name.
class ScenarioRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ScenarioRefusalTest, NamesFileAndPlace) {
    Json scenario = BaseScenario();
    // Checked first so that a base scenario that has itself become invalid fails here, and not as
    // a puzzling mismatch in every case.
    ASSERT_EQ(Refusal(scenario.dump()), "(accepted)") << "the base scenario must be valid";
    GetParam().change(scenario);
    // The whole line is compared, so a change of wording in the parser has to be made in the table
    // as well.
    EXPECT_EQ(Refusal(scenario.dump()), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ScenarioRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](auto const& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// A scenario read from its file, never held as text: the same scenario or the same line.

/// What `ParseScenario` makes of `text` written to a file and read from it: "(accepted)" with
/// the step count, or the refusal.
std::string FromFile(std::string const& text, std::uintmax_t max_bytes = 1u << 30) {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    // `ASSERT_NE` cannot be used in a function that returns a value, so the failure is recorded
    // above and the function leaves by hand.
    if (file == nullptr) return "(no file)";
    // Writes by size and not up to a terminator, because some of the texts hold NUL characters.
    std::fwrite(text.data(), 1, text.size(), file);
    // Moves back to the start for the parser; C also requires a repositioning between writing to a
    // stream and reading from it.
    std::rewind(file);
    vorn_cli::Scenario scenario;
    std::string error;
    bool const parsed = vorn_cli::ParseScenario(file, max_bytes, "bad.json", scenario, error);
    // Closing also removes the temporary file.
    std::fclose(file);
    return parsed ? "(accepted) " + std::to_string(scenario.steps.size()) : error;
}

// Gives its result in the same form as `FromFile`, so that the two can be compared as strings. The
// step count adds a small check that the accepted scenarios agree.
std::string FromText(std::string const& text) {
    vorn_cli::Scenario scenario;
    std::string error;
    if (!vorn_cli::ParseScenario(text, "bad.json", scenario, error)) return error;
    return "(accepted) " + std::to_string(scenario.steps.size());
}

TEST(ScenarioFileTest, GivesWhatItsTextGivesEveryRefusalIncluded) {
    std::string const base = BaseScenario().dump(2);
    // Far past the reader's block of 64 KiB, on a later line.
    std::string const padded = base.substr(0, base.size() - 1) + std::string(70000, ' ') +
                               "\n, \"late\": " + std::string(70, '[') + "}";
    // Covers the places where a block-wise reader could differ from one with the whole text: NUL
    // inside and after the document, trailing content, deep nesting, empty input and a byte that
    // is not valid UTF-8. In the text with brackets inside a string the real depth is 1 + 60 = 61,
    // under the limit of 64; counting the string's six brackets would make it 67 and refuse it
    // wrongly.
    std::vector<std::string> texts = {
        base,
        padded,
        base.substr(0, 40) + std::string(1, '\0') + base.substr(40),
        base + std::string(1, '\0'),
        "{\n  \"record\": }\n",
        base + "\n{}",
        std::string(100, '[') + std::string(100, ']'),
        "[\"a string's [[[ and {{{ do not nest\", " + std::string(60, '[') + std::string(60, ']') +
            "]",
        "",
        "\"caf\xE9\"",
    };
    // Every change starts from a new base scenario, so the cases do not build on one another.
    for (RefusalCase const& refusal : kRefusals) {
        Json scenario = BaseScenario();
        refusal.change(scenario);
        texts.push_back(scenario.dump());
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Adds the index to a failure's report, as the texts themselves may be long or
        // unprintable.
        SCOPED_TRACE("text " + std::to_string(i));
        std::string const expected = FromText(texts[i]);
        EXPECT_EQ(FromFile(texts[i]), expected);
    }
    // The loop shows that both ways agree but not on what; these two checks fix one acceptance and
    // one refusal.
    EXPECT_EQ(FromText(base), "(accepted) " + std::to_string(BaseScenario()["steps"].size()));
    // The 70 brackets are never closed, so the depth limit has to be met before the closing brace
    // is found to be a syntax error.
    EXPECT_THAT(FromText(padded), ::testing::HasSubstr("nested deeper than 64 levels"));
}

TEST(ScenarioFileTest, AFileLargerThanItsLimitIsRefusedUnread) {
    std::string const base = BaseScenario().dump();
    // The limit is inclusive: a file of exactly that many bytes is read, and one byte less is
    // refused. The message gives the limit, not the file's size.
    EXPECT_EQ(FromFile(base, base.size()), FromText(base));
    EXPECT_EQ(FromFile(base, base.size() - 1), "bad.json: cannot be read: larger than the " +
                                                   std::to_string(base.size() - 1) +
                                                   " bytes it may have");
}

TEST(ScenarioParserTest, TextThatIsNotJsonIsRefusedWithLineAndColumn) {
    // The second line has two spaces, the eight characters of the quoted name, a colon and a
    // space, which puts the stray brace in column 13.
    EXPECT_THAT(Refusal("{\n  \"record\": }\n"),
                StartsWith("bad.json: line 2, column 13: syntax error while parsing value"));
    // The text is 26 characters long, so the missing brace is reported one past its end, in column
    // 27.
    EXPECT_THAT(Refusal(R"({"record": {}, "steps": [])"),
                StartsWith("bad.json: line 1, column 27: syntax error"));
    // Valid JSON of the wrong shape is refused without a line and column.
    EXPECT_EQ(Refusal("[1]"), "bad.json: expected an object, got an array");
}

TEST(ScenarioParserTest, ANumberBeyondTheRangeOfADoubleIsRefused) {
    // The largest double is about 1.8e308. An infinity has to be written as "inf", so an
    // overflowing literal is refused. Just the file name is checked here, which leaves the wording
    // free.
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
    // Stops the test on a wrong size, because the lines below index into the vector.
    ASSERT_EQ(scenario.record.elements.size(), 2u);
    EXPECT_EQ(scenario.record.elements[1].id, 1) << "an element's id defaults to its index";
    EXPECT_FALSE(scenario.record.elements[0].result);
    EXPECT_FALSE(scenario.record.element_count) << "left to the record builder";
    EXPECT_EQ(scenario.record.plot_active, 1);
    ASSERT_EQ(scenario.steps.size(), 1u);
    EXPECT_EQ(scenario.steps[0].route, vorn_cli::Route::Interface);
}

TEST(ScenarioParserTest, GivesEveryNamedTagOneKindPartBeforeFaceBeforeObject) {
    Json document = BaseScenario();
    // Both sides of an `rm_parts` pair count as parts, so this names 2 and 6; `work_part` is left
    // out and contributes its default, 1.
    document["host"] = {{"root_part", 2}, {"rm_parts", {{"2", 6}}}};
    Record(document)["owner_tag"] = 5;
    document["steps"].push_back({{"call", "range"}, {"faces", {5, 40}}});
    // Tag 41 appears in this step alone, so the result shows that tags are gathered from the steps
    // as well as from the record.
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
    // JSON has no literal for infinities or NaN, which is why they are given as strings.
    document["steps"][0] = Json::parse(R"({"call": "range", "lower": "-inf", "upper": "inf",
                                           "range_min": ["nan"]})");
    vorn_cli::Scenario scenario = Parsed(document);

    EXPECT_EQ(scenario.record.calc_mode, 0xFFFFFFFFu) << "-1 stands for its two's complement";
    ASSERT_TRUE(scenario.record.elements[0].result);
    double const zero = scenario.record.elements[0].result->thickness;
    // -0.0 compares equal to 0.0, so the sign bit has to be checked separately.
    EXPECT_TRUE(zero == 0.0 && std::signbit(zero));
    vorn_cli::RangeArguments const& range = scenario.steps[0].range;
    EXPECT_EQ(range.lower, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(range.upper, std::numeric_limits<double>::infinity());
    ASSERT_EQ(range.range_min.size(), 1u);
    // A NaN is unequal to itself, so an equality check could not succeed here.
    EXPECT_TRUE(std::isnan(range.range_min[0]));
}

TEST(ScenarioParserTest, EchoesAStepsMembersInTheOrderTheOutputPrintsThem) {
    Json document = BaseScenario();
    // The members are given out of order on purpose: the echo sorts them by name but keeps the
    // order inside `faces`. `lower` is a real and comes back as 1.0, while the integer `start`
    // stays 2.
    document["steps"][0] = Json::parse(
        R"({"via": "export", "start": 2, "lower": 1, "call": "range", "faces": [6, 5]})");
    document["steps"].push_back(
        Json::parse(R"({"set_host": {"throw": null, "rm_parts": {"9": 0, "3": 4}}})"));
    vorn_cli::Scenario scenario = Parsed(document);

    EXPECT_EQ(scenario.steps[0].echo.dump(),
              R"({"call":"range","faces":[6,5],"lower":1.0,"start":2,"via":"export"})");
    EXPECT_EQ(scenario.steps[1].echo.dump(),
              R"({"set_host":{"rm_parts":{"3":4,"9":0},"throw":null}})");
    // Two fields tell three cases apart: `sets_fault` is false when `throw` is not given, and true
    // with an empty `fault` when it is null.
    EXPECT_TRUE(scenario.steps[1].host.sets_fault);
    EXPECT_FALSE(scenario.steps[1].host.fault) << "a null throw disarms the fault";
}

}  // namespace
