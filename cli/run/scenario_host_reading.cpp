// Reading the host's set-up: the members of `host` and `set_host`, and the injected fault.
#include <climits>
#include <utility>

#include "message_quote.h"
#include "run/scenario_members.h"
#include "run/scenario_parser.h"

namespace vorn_cli {

// Reads the JSON members of a host's set-up into HostSettings and echoes them, both through one
// table, so a member's name, reader and echo stay together. Readers take a value and its place,
// and refuse a bad value through Fail with that place. The injected fault has a smaller table of
// its own, which the `throw` member applies to its object.
void to_json(Json& echo, InjectedFault const& fault) {
    echo = Json::object();
    echo["op"] = fault.op;
    echo["nth"] = fault.nth;
    echo["kind"] = fault.kind == vorn_sandbox::FaultKind::Host ? "host" : "std";
}

namespace {

// The match is exact, so "Host" is refused. No return follows Fail, which must therefore not come
// back.
vorn_sandbox::FaultKind FaultKindAt(JsonValue const& value, std::string const& place) {
    std::string const& kind = StringAt(value, place);
    if (kind == "std") return vorn_sandbox::FaultKind::Std;
    if (kind == "host") return vorn_sandbox::FaultKind::Host;
    Fail(place, "expected \"std\" or \"host\", got " + QuoteForMessage(kind));
}

// Only emptiness is checked here: a name that matches no operation passes.
std::string OperationNameAt(JsonValue const& value, std::string const& place) {
    std::string const& op = StringAt(value, place);
    if (op.empty()) Fail(place, "expected the name of an operation");
    return op;
}

// The range from 1 to INT_MAX makes the narrowing cast lossless and refuses 0, since calls are
// counted from one.
int CountFromOneAt(JsonValue const& value, std::string const& place) {
    return static_cast<int>(IntegerAt(value, place, 1, INT_MAX));
}

// Only `op` is required; {"op": "x"} keeps the defaults of InjectedFault, the first call and the
// std kind.
MemberTable<InjectedFault> const kFaultMembers = {
    ReadMember("op", &InjectedFault::op, OperationNameAt, true),
    ReadMember("nth", &InjectedFault::nth, CountFromOneAt),
    ReadMember("kind", &InjectedFault::kind, FaultKindAt),
};

std::map<unsigned int, unsigned int> RmPartsAt(JsonValue const& value, std::string const& place) {
    std::map<unsigned int, unsigned int> rm_parts;
    // Called for its check alone: the loop below needs keys, which only an object has.
    ObjectAt(value, place);
    for (auto member = value.begin(); member != value.end(); ++member) {
        std::string const member_place = Child(place, member.key());
        unsigned int const part = KeyTagAt(member.key(), member_place, kMaxScenarioTag);
        // emplace keeps the first entry and returns false for a part already present, so a repeat
        // is refused rather than silently dropped.
        if (!rm_parts.emplace(part, ScenarioTagAt(member.value(), member_place)).second)
            Fail(member_place, "part " + std::to_string(part) + " given twice");
    }
    return rm_parts;
}

// Written out by hand because one member fills two fields: `sets_fault` records that `throw` was
// given, `fault` what it holds. A null gives true with no fault, which disarms; leaving the member
// out keeps `sets_fault` false.
Member<HostSettings> ThrowMember() {
    return {"throw", false,
            [](JsonValue const& value, std::string const& place, HostSettings& host) {
                host.sets_fault = true;
                host.fault.reset();
                if (value.is_null()) return;
                InjectedFault fault;
                ReadMembers(value, place, kFaultMembers, fault);
                // Stored only once every member has been read, so a refused object leaves no
                // half-filled fault behind.
                host.fault = std::move(fault);
            },
            [](HostSettings const& host) { return EchoOf(host.fault); }};
}

// A new host setting needs a row here besides its field in HostSettings.
MemberTable<HostSettings> const kHostMembers = {
    FieldMember("work_part", &HostSettings::work_part, ScenarioTagAt),
    FieldMember("root_part", &HostSettings::root_part, ScenarioTagAt),
    FieldMember("design_in_context", &HostSettings::design_in_context, BoolAt),
    FieldMember("rm_parts", &HostSettings::rm_parts, RmPartsAt),
    FieldMember("emphasis", &HostSettings::emphasis, BoolAt),
    FieldMember("adjust_offset", &HostSettings::adjust_offset, PointAt),
    FieldMember("refuse_shrink_zero", &HostSettings::refuse_shrink_zero, BoolAt),
    FieldMember("mesh_factory_null", &HostSettings::mesh_factory_null, BoolAt),
    FieldMember("render_mesh", &HostSettings::render_mesh, BoolAt),
    FieldMember("render_flag4", &HostSettings::render_flag4, BoolAt),
    FieldMember("render_aux_decor", &HostSettings::render_aux_decor, BoolAt),
    FieldMember("allocator_null", &HostSettings::allocator_null, BoolAt),
    ThrowMember(),
};

}  // namespace

// The table is filled during static initialisation, so a static initialiser in another file cannot
// count on finding it ready.
MemberTable<HostSettings> const& HostMembers() {
    return kHostMembers;
}

}  // namespace vorn_cli
