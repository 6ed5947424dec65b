// Reading scenarios: the document, its three members and the one line of a refusal. The host,
// the record and the steps are read through tables of their members (scenario_members.h), which
// give the reading, the check for unknown members and the echo of every step.
#include "run/scenario_parser.h"

#include "json_reading.h"
#include "message_quote.h"
#include "run/scenario_members.h"

namespace vorn_cli {

// Binds the tag limit of 1000000, so that tags can be read through a function of value and place
// alone, the form that `ListAt` and the member tables take.
unsigned int ScenarioTagAt(JsonValue const& value, std::string const& place) {
    return TagAt(value, place, kMaxScenarioTag);
}

std::vector<unsigned int> TagsAt(JsonValue const& value, std::string const& place) {
    return ListAt<unsigned int>(value, place, ScenarioTagAt);
}

std::vector<double> RealsAt(JsonValue const& value, std::string const& place) {
    return ListAt<double>(value, place, RealAt);
}

namespace {

Scenario ScenarioAt(JsonValue const& document) {
    Scenario scenario;
    MemberTable<Scenario> const members = {
        {"host", false,
         [](JsonValue const& value, std::string const& place, Scenario& into) {
             ReadMembers(value, place, HostMembers(), into.host);
         },
         nullptr},
        {"record", true,
         [](JsonValue const& value, std::string const& place, Scenario& into) {
             into.record = RecordAt(value, place);
         },
         nullptr},
        {"steps", true,
         [](JsonValue const& value, std::string const& place, Scenario& into) {
             ArrayAt(value, place);
             // Every step is checked against `into.record` as it is read, for instance its element
             // index, so the record has to be filled before this loop runs.
             for (std::size_t i = 0; i < value.size(); ++i)
                 into.steps.push_back(StepAt(value[i], Item(place, i), into.record));
         },
         nullptr},
    };
    ReadMembers(document, "", members, scenario);
    // Tests whether the member was given, not its value: a `work_part` of 0 stays 0. Only the
    // scenario's own host gets these defaults; in a `set_host` step a part left out stays unset,
    // and the run then leaves that part as it is.
    if (!scenario.host.work_part) scenario.host.work_part = 1;
    if (!scenario.host.root_part) scenario.host.root_part = 1;
    return scenario;
}

}  // namespace

namespace {

template <class Read>
bool ReadScenario(Read const& read, std::string const& file_name, Scenario& scenario,
                  std::string& error) {
    try {
        // The assignment happens only after the whole document has been read, so a refusal leaves
        // the caller's `scenario` as it was. Exceptions other than `ReadError` pass through to the
        // caller.
        scenario = ScenarioAt(read());
    } catch (ReadError const& refused) {
        // A refusal of the whole document has an empty place; skipping it avoids a second colon
        // after the file name.
        error = NameForMessage(file_name) + ": " +
                (refused.place.empty() ? "" : refused.place + ": ") + refused.what;
        return false;
    }
    return true;
}

}  // namespace

bool ParseScenario(std::string const& text, std::string const& file_name, Scenario& scenario,
                   std::string& error) {
    return ReadScenario([&text] { return ReadJsonDocument(text); }, file_name, scenario, error);
}

bool ParseScenario(std::FILE* file, std::uintmax_t max_bytes, std::string const& file_name,
                   Scenario& scenario, std::string& error) {
    return ReadScenario([file, max_bytes] { return ReadJsonDocument(file, max_bytes); }, file_name,
                        scenario, error);
}

}  // namespace vorn_cli
