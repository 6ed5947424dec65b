// Reading scenarios: one table of members per object of the format, each member with its reader;
// the tables give the reading, the check for unknown members and the echo of every step.
#include "scenario_parser.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "json_reading.h"
#include "message_quote.h"

namespace vorn_sandbox {

// This stands in the namespace of `ResultDesc` because the JSON library finds `to_json` through
// the type's own namespace. Both members are written even if the step gave only one, so the echo
// shows the values in force.
void to_json(vorn_cli::Json& echo, ResultDesc const& result) {
    echo = vorn_cli::Json::object();
    echo["id"] = result.id;
    echo["thickness"] = result.thickness;
}

}  // namespace vorn_sandbox

namespace vorn_cli {

// Echoes the fault as it was resolved: a step that gives only `op` still shows the `nth` and
// `kind` it got by default.
void to_json(Json& echo, InjectedFault const& fault) {
    echo = Json::object();
    echo["op"] = fault.op;
    echo["nth"] = fault.nth;
    echo["kind"] = fault.kind == vorn_sandbox::FaultKind::Host ? "host" : "std";
}

namespace {

// Binds the upper limit so that the reader has the two parameters which the member tables and
// `ListAt` call it with. Tags written as member names get the same limit through `KeyTagAt`.
unsigned int ScenarioTagAt(JsonValue const& value, std::string const& place) {
    return TagAt(value, place, kMaxScenarioTag);
}

std::vector<unsigned int> TagsAt(JsonValue const& value, std::string const& place) {
    return ListAt<unsigned int>(value, place, ScenarioTagAt);
}

std::vector<double> RealsAt(JsonValue const& value, std::string const& place) {
    return ListAt<double>(value, place, RealAt);
}

/// The members of `Inner` as members of the `Outer` that holds it at `part`.
template <class Outer, class Inner>
MemberTable<Outer> Lifted(MemberTable<Inner> const& table, Inner Outer::*part) {
    // Each member is captured by value below, because `table` may be a temporary, as it is in
    // `DescMember`. A captured reference would dangle once the lifted table is used.
    MemberTable<Outer> lifted;
    for (Member<Inner> const& member : table) {
        // Name and `required` are carried over, so missing and unknown members are judged as in
        // the inner table. The echo wrapper exists even if the inner member has none, so a table
        // lifted from such members must not be asked for an echo.
        lifted.push_back({member.name, member.required,
                          [member, part](JsonValue const& value, std::string const& place,
                                         Outer& into) { member.read(value, place, into.*part); },
                          [member, part](Outer const& from) { return member.echo(from.*part); }});
    }
    return lifted;
}

// `first` is taken by value and extended, so the tables passed in stay as they are. Names are not
// compared: the two tables must not share one.
template <class Object>
MemberTable<Object> Joined(MemberTable<Object> first, MemberTable<Object> const& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// ---------------------------------------------------------------------------------------------
// Host

vorn_sandbox::FaultKind FaultKindAt(JsonValue const& value, std::string const& place) {
    std::string const& kind = StringAt(value, place);
    if (kind == "std") return vorn_sandbox::FaultKind::Std;
    if (kind == "host") return vorn_sandbox::FaultKind::Host;
    // `Fail` leaves by throwing the `ReadError` that `ParseScenario` catches, which is why no
    // return follows here or in the other readers that end this way.
    Fail(place, "expected \"std\" or \"host\", got " + QuoteForMessage(kind));
}

// Only an empty name is refused. The name is not compared with the operations the host has, so a
// misspelt one gets through this reader.
std::string OperationNameAt(JsonValue const& value, std::string const& place) {
    std::string const& op = StringAt(value, place);
    if (op.empty()) Fail(place, "expected the name of an operation");
    return op;
}

// Calls are counted from 1, so 0 is refused. The upper bound of `INT_MAX` is what makes the
// narrowing cast lossless.
int CountFromOneAt(JsonValue const& value, std::string const& place) {
    return static_cast<int>(IntegerAt(value, place, 1, INT_MAX));
}

// Only `op` must be given; the other two keep the defaults of `InjectedFault`.
MemberTable<InjectedFault> const kFaultMembers = {
    ReadMember("op", &InjectedFault::op, OperationNameAt, true),
    ReadMember("nth", &InjectedFault::nth, CountFromOneAt),
    ReadMember("kind", &InjectedFault::kind, FaultKindAt),
};

std::map<unsigned int, unsigned int> RmPartsAt(JsonValue const& value, std::string const& place) {
    std::map<unsigned int, unsigned int> rm_parts;
    ObjectAt(value, place);
    for (auto member = value.begin(); member != value.end(); ++member) {
        std::string const member_place = Child(place, member.key());
        unsigned int const part = KeyTagAt(member.key(), member_place, kMaxScenarioTag);
        // Member names are text and are compared here as numbers, so two names that read as the
        // same part collide. `emplace` would keep the first and drop the second silently; its
        // false result turns that into a refusal.
        if (!rm_parts.emplace(part, ScenarioTagAt(member.value(), member_place)).second)
            Fail(member_place, "part " + std::to_string(part) + " given twice");
    }
    return rm_parts;
}

// Written by hand because three cases must stay apart: an absent member changes nothing, null sets
// `sets_fault` with no fault, and an object sets it with one.
Member<HostSettings> ThrowMember() {
    return {"throw", false,
            [](JsonValue const& value, std::string const& place, HostSettings& host) {
                host.sets_fault = true;
                // Clears any fault already held, so that null really ends with none.
                host.fault.reset();
                if (value.is_null()) return;
                InjectedFault fault;
                ReadMembers(value, place, kFaultMembers, fault);
                // Stored only after all its members were read, so a refused fault is never left
                // half filled in the settings.
                host.fault = std::move(fault);
            },
            [](HostSettings const& host) { return EchoOf(host.fault); }};
}

// The same table reads the scenario's opening `host` and every `set_host` step, so a member added
// here becomes valid in both. Only the step asks for the echo.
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

// ---------------------------------------------------------------------------------------------
// Record

MemberTable<RecordSettings> const kRecordSettingsMembers = {
    FieldMember("owner_tag", &RecordSettings::owner_tag, ScenarioTagAt),
    FieldMember("calc_mode", &RecordSettings::calc_mode, WordAt),
    FieldMember("plot_active", &RecordSettings::plot_active, IntAt),
    FieldMember("sign_enabled", &RecordSettings::sign_enabled, IntAt),
    FieldMember("sign_mode", &RecordSettings::sign_mode, IntAt),
    FieldMember("node_count", &RecordSettings::node_count, IntAt),
    FieldMember("element_count", &RecordSettings::element_count, IntAt),
    FieldMember("plot_element_total", &RecordSettings::plot_element_total, IntAt),
};

// Elements and entries share these members and differ only in whether `thickness` must be given.
MemberTable<vorn_sandbox::ResultDesc> ResultMembers(bool thickness_required) {
    return {
        ReadMember("id", &vorn_sandbox::ResultDesc::id, IntAt),
        ReadMember("thickness", &vorn_sandbox::ResultDesc::thickness, RealAt, thickness_required)};
}

// An element may have no result at all, so one that is given has to state its thickness.
MemberTable<vorn_sandbox::ResultDesc> const kElementResultMembers = ResultMembers(true);
// An entry has a result in any case, so `{"id": 3}` is enough and the thickness keeps its default.
MemberTable<vorn_sandbox::ResultDesc> const kEntryResultMembers = ResultMembers(false);

vorn_sandbox::ResultDesc ResultAt(JsonValue const& value, std::string const& place,
                                  MemberTable<vorn_sandbox::ResultDesc> const& table) {
    vorn_sandbox::ResultDesc result;
    ReadMembers(value, place, table, result);
    return result;
}

/// An element's result: an object, or null for none.
std::optional<vorn_sandbox::ResultDesc> ElementResultAt(JsonValue const& value,
                                                        std::string const& place) {
    // Null gives an empty optional. In a `set_element` step that is how the result of an element
    // is taken away.
    if (value.is_null()) return std::nullopt;
    return ResultAt(value, place, kElementResultMembers);
}

// Unlike `ElementResultAt`, this has no case for null and returns a plain result, because an entry
// cannot be without one.
vorn_sandbox::ResultDesc EntryResultAt(JsonValue const& value, std::string const& place) {
    return ResultAt(value, place, kEntryResultMembers);
}

MemberTable<vorn_sandbox::ElementDesc> const kElementMembers = {
    ReadMember("id", &vorn_sandbox::ElementDesc::id, IntAt),
    ReadMember("face", &vorn_sandbox::ElementDesc::face, ScenarioTagAt, true),
    {"nodes", true,
     [](JsonValue const& value, std::string const& place, vorn_sandbox::ElementDesc& element) {
         // Fills the fixed array of the element in place, which a reader returning a value could
         // not do. The indices are read as plain ints and not compared with the number of nodes,
         // so 7 in a record of four nodes reaches the plug-in as given.
         FixedListAt(value, place, "node indices", IntAt, element.nodes);
     },
     nullptr},
    ReadMember("flags", &vorn_sandbox::ElementDesc::flags, WordAt),
    ReadMember("result", &vorn_sandbox::ElementDesc::result, ElementResultAt),
};

// An entry ties one node to one face, so both are required. Neither is checked against the other
// lists, and a repeated pair is accepted.
MemberTable<vorn_sandbox::EntryDesc> const kEntryMembers = {
    ReadMember("node", &vorn_sandbox::EntryDesc::node, IntAt, true),
    ReadMember("face", &vorn_sandbox::EntryDesc::face, ScenarioTagAt, true),
    ReadMember("label", &vorn_sandbox::EntryDesc::label, IntAt),
    ReadMember("flags", &vorn_sandbox::EntryDesc::flags, WordAt),
    ReadMember("result", &vorn_sandbox::EntryDesc::result, EntryResultAt),
};

MemberTable<vorn_sandbox::FillerNodeDesc> const kFillerNodeMembers = {
    ReadMember("label", &vorn_sandbox::FillerNodeDesc::label, WordAt, true),
    {"xyz", true,
     [](JsonValue const& value, std::string const& place, vorn_sandbox::FillerNodeDesc& node) {
         FixedListAt(value, place, "coordinates", RealAt, node.xyz);
     },
     nullptr},
};

// As with the elements of the record, the indices are not held against the filler's node list.
MemberTable<vorn_sandbox::FillerElementDesc> const kFillerElementMembers = {
    {"nodes", true,
     [](JsonValue const& value, std::string const& place,
        vorn_sandbox::FillerElementDesc& element) {
         FixedListAt(value, place, "node indices", IntAt, element.nodes);
     },
     nullptr},
    ReadMember("thickness", &vorn_sandbox::FillerElementDesc::thickness, RealAt, true),
};

/// A list of objects read through `table`; `start` prepares each before its members are read.
template <class Object, class Start>
std::vector<Object> ObjectsAt(JsonValue const& value, std::string const& place,
                              MemberTable<Object> const& table, Start const& start) {
    ArrayAt(value, place);
    // The list gets its full size first, so each object starts with the defaults of its type and
    // is then filled in place.
    std::vector<Object> list(value.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Must come before `ReadMembers`: what `start` sets is a default that a given member then
        // overwrites.
        start(list[i], i);
        ReadMembers(value[i], Item(place, i), table, list[i]);
    }
    return list;
}

// For objects whose defaults do not depend on their position in the list.
template <class Object>
std::vector<Object> ObjectsAt(JsonValue const& value, std::string const& place,
                              MemberTable<Object> const& table) {
    return ObjectsAt(value, place, table, [](Object&, std::size_t) {});
}

// No member is required, so a filler with elements but no nodes can be written. The two lambdas
// only supply the table, since a member's reader takes just the value and its place.
MemberTable<vorn_sandbox::FillerDesc> const kFillerMembers = {
    ReadMember("elem_label_base", &vorn_sandbox::FillerDesc::elem_label_base, WordAt),
    ReadMember("nodes", &vorn_sandbox::FillerDesc::nodes,
               [](JsonValue const& value, std::string const& place) {
                   return ObjectsAt(value, place, kFillerNodeMembers);
               }),
    ReadMember("elements", &vorn_sandbox::FillerDesc::elements,
               [](JsonValue const& value, std::string const& place) {
                   return ObjectsAt(value, place, kFillerElementMembers);
               }),
};

// Null and an absent member both leave the record without a filler, while `{}` gives one with
// empty lists.
std::optional<vorn_sandbox::FillerDesc> FillerAt(JsonValue const& value, std::string const& place) {
    if (value.is_null()) return std::nullopt;
    vorn_sandbox::FillerDesc filler;
    ReadMembers(value, place, kFillerMembers, filler);
    return filler;
}

std::map<unsigned int, std::vector<int>> FaceElementsAt(JsonValue const& value,
                                                        std::string const& place) {
    std::map<unsigned int, std::vector<int>> face_elements;
    ObjectAt(value, place);
    for (auto member = value.begin(); member != value.end(); ++member) {
        std::string const member_place = Child(place, member.key());
        unsigned int const face = KeyTagAt(member.key(), member_place, kMaxScenarioTag);
        // The indices are plain ints, so `{"5": [0, 2], "6": [-1]}` is kept as written whatever
        // the number of elements. As in `RmPartsAt`, a face that appears a second time is refused,
        // because `emplace` would ignore it.
        if (!face_elements.emplace(face, ListAt<int>(member.value(), member_place, IntAt)).second)
            Fail(member_place, "face " + std::to_string(face) + " given twice");
    }
    return face_elements;
}

/// The record as read: its options and counts as a `set` step gives them, the rest as described.
struct RecordReading {
    // Kept apart from `desc` because these fields still know whether they were given;
    // `ApplySettings` needs that to leave the other defaults alone.
    RecordSettings settings;
    vorn_sandbox::RecordDesc desc;
};

// Lets a member of the description stand in the table of `RecordReading`: it is wrapped in a table
// of one, lifted, and taken out again. The return by value copies it before the temporary table is
// destroyed.
template <class Field, class Read>
Member<RecordReading> DescMember(char const* name, Field vorn_sandbox::RecordDesc::*field,
                                 Read read, bool required = false) {
    return Lifted(MemberTable<vorn_sandbox::RecordDesc>{ReadMember(name, field, read, required)},
                  &RecordReading::desc)
        .front();
}

// This copies `kRecordSettingsMembers` while the program starts, and globals of one source file
// are initialised in the order they are written. The settings table must therefore stay above, or
// an empty one would be joined and its members would count as unknown.
MemberTable<RecordReading> const kRecordMembers = Joined(
    Lifted(kRecordSettingsMembers, &RecordReading::settings),
    {
        DescMember(
            "nodes", &vorn_sandbox::RecordDesc::nodes,
            [](JsonValue const& value, std::string const& place) {
                return ListAt<QX_NODE_POINT_s>(
                    value, place, [](JsonValue const& item, std::string const& at) {
                        // The braces zero the whole structure, so anything in it besides the
                        // coordinates has a defined value.
                        QX_NODE_POINT_s point{};
                        FixedListAt(item, at, "coordinates", RealAt, point.xyz);
                        return point;
                    });
            },
            true),
        DescMember(
            "elements", &vorn_sandbox::RecordDesc::elements,
            [](JsonValue const& value, std::string const& place) {
                return ObjectsAt(value, place, kElementMembers,
                                 [](vorn_sandbox::ElementDesc& element, std::size_t i) {
                                     // An element without an `id` is numbered by its position: the
                                     // second one gets 1. A given `id` wins, and ids are not
                                     // checked for repeats.
                                     element.id = static_cast<int>(i);
                                 });
            },
            true),
        DescMember("entries", &vorn_sandbox::RecordDesc::entries,
                   [](JsonValue const& value, std::string const& place) {
                       return ObjectsAt(value, place, kEntryMembers);
                   }),
        DescMember("faces", &vorn_sandbox::RecordDesc::faces, TagsAt),
        DescMember("face_elements", &vorn_sandbox::RecordDesc::face_elements, FaceElementsAt),
        DescMember("unmapped_faces", &vorn_sandbox::RecordDesc::unmapped_faces, TagsAt),
        DescMember("filler", &vorn_sandbox::RecordDesc::filler, FillerAt),
    });

// Settings that were not given keep what the description already holds, which here means its
// defaults.
void ApplySettings(RecordSettings const& settings, vorn_sandbox::RecordDesc& record) {
    record.owner_tag = settings.owner_tag.value_or(record.owner_tag);
    record.calc_mode = settings.calc_mode.value_or(record.calc_mode);
    record.plot_active = settings.plot_active.value_or(record.plot_active);
    record.sign_enabled = settings.sign_enabled.value_or(record.sign_enabled);
    record.sign_mode = settings.sign_mode.value_or(record.sign_mode);
    record.node_count = settings.node_count.value_or(record.node_count);
    // These two are handed on without a fallback, so the description can still tell a count that
    // was left out from one that was given.
    record.element_count = settings.element_count;
    record.plot_element_total = settings.plot_element_total;
}

vorn_sandbox::RecordDesc RecordAt(JsonValue const& value, std::string const& place) {
    RecordReading reading;
    ReadMembers(value, place, kRecordMembers, reading);
    // The counts have to be in place before the layout is checked, because `FindLayoutFault`
    // judges the description as a whole.
    ApplySettings(reading.settings, reading.desc);
    if (auto fault = vorn_sandbox::FindLayoutFault(reading.desc))
        Fail(place + "." + fault->place, fault->what);
    // A member of a local is not moved by itself on return; without the `move` all its lists would
    // be copied.
    return std::move(reading.desc);
}

// ---------------------------------------------------------------------------------------------
// Steps

char const* OperationName(Operation operation) {
    // There is no default case, so compilers can warn when a new operation is not named here.
    // These names serve both the reading and the echo, which keeps the two in step.
    switch (operation) {
        case Operation::Setup:
            return "setup";
        case Operation::Update:
            return "update";
        case Operation::Filler:
            return "filler";
        case Operation::Range:
            return "range";
    }
    return "setup";
}

// Finds the operation by comparing with `OperationName`. A new one must also be added to this list
// and to the text of the refusal, otherwise it has a name but cannot be read.
Operation OperationAt(JsonValue const& value, std::string const& place) {
    std::string const& name = StringAt(value, place);
    for (Operation operation :
         {Operation::Setup, Operation::Update, Operation::Filler, Operation::Range}) {
        if (name == OperationName(operation)) return operation;
    }
    Fail(place, "unknown operation " + QuoteForMessage(name) + " (setup, update, filler, range)");
}

MemberTable<RangeArguments> const kRangeMembers = {
    FieldMember("faces", &RangeArguments::faces, TagsAt),
    FieldMember("mode", &RangeArguments::mode, IntAt),
    FieldMember("lower", &RangeArguments::lower, RealAt),
    FieldMember("upper", &RangeArguments::upper, RealAt),
    FieldMember("ranges", &RangeArguments::ranges, IntAt),
    FieldMember("range_min", &RangeArguments::range_min, RealsAt),
    FieldMember("range_max", &RangeArguments::range_max, RealsAt),
    FieldMember("start", &RangeArguments::start, IntAt),
};

// `CallAt` has already read the operation once by the time this reader runs. The member is still
// needed here so that `call` counts as known and appears in the echo.
Member<Step> const kCallMember = {
    "call", true,
    [](JsonValue const& value, std::string const& place, Step& step) {
        step.operation = OperationAt(value, place);
    },
    [](Step const& step) { return Json(OperationName(step.operation)); }};

// The reader looks at `step.operation`, so the operation must be set before this table is used;
// `CallAt` sees to that.
Member<Step> const kViaMember = {
    "via", false,
    [](JsonValue const& value, std::string const& place, Step& step) {
        std::string const& route = StringAt(value, place);
        if (route == "export") {
            step.route = Route::Export;
        } else if (route == "interface") {
            if (step.operation == Operation::Filler)
                Fail(place, "the filler mesh has no interface operation");
            step.route = Route::Interface;
        } else {
            Fail(place, "expected \"interface\" or \"export\", got " + QuoteForMessage(route));
        }
    },
    [](Step const& step) { return Json(step.route == Route::Export ? "export" : "interface"); }};

// Has no range arguments, so `faces` on a set-up step is refused as an unknown member instead of
// being ignored.
MemberTable<Step> const kCallMembers = {kCallMember, kViaMember};
// The arguments of a range are written beside `call` in the step and not in an object of their
// own, hence the lifting into `Step::range`.
MemberTable<Step> const kRangeCallMembers =
    Joined(Joined({kCallMember}, Lifted(kRangeMembers, &Step::range)), {kViaMember});

/// The range driver reads entries max(12 - `start`, 0) to `ranges` - 1 of both lists (none
/// unless `mode` is not 0 and both lists are given); the lists it gets must hold them.
void CheckRangeListsHoldWhatIsRead(RangeArguments const& range, std::string const& place) {
    if (range.mode == 0 || range.range_min.empty() || range.range_max.empty()) return;
    // Computed in `long long` because `start` may be any int: for -2147483648 the result is
    // 2147483660, which an int cannot hold. A `start` above 12 would give a negative index and is
    // raised to 0.
    long long const first = std::max(12 - static_cast<long long>(range.start), 0LL);
    // No entry is read when the first index is not below `ranges`, so lists of any length will do.
    if (first >= range.ranges) return;
    for (auto const* list : {&range.range_min, &range.range_max}) {
        // The length is compared with `ranges` and not with the number of entries read, since
        // reading starts inside the list. With `start` 10 and `ranges` 5, entries 2 to 4 are read,
        // and a list of three is too short.
        if (static_cast<long long>(list->size()) >= range.ranges) continue;
        char const* name = list == &range.range_min ? "range_min" : "range_max";
        Fail(Child(place, name), Counted(list->size(), "entry", "entries") +
                                     "; the driver reads entries " + std::to_string(first) +
                                     " to " + std::to_string(range.ranges - 1));
    }
}

void CallAt(JsonValue const& value, std::string const& place, Step& step) {
    step.kind = StepKind::Call;
    auto call = value.find("call");
    // Read ahead of the other members because both the default route and the choice of table
    // depend on the operation.
    if (call != value.end()) step.operation = OperationAt(*call, Child(place, "call"));
    // A default that `via` may replace below. The filler starts on the export because it has no
    // interface operation.
    step.route = step.operation == Operation::Filler ? Route::Export : Route::Interface;
    bool const range = step.operation == Operation::Range;
    ReadMembers(value, place, range ? kRangeCallMembers : kCallMembers, step, &step.echo);
    // Can only follow the reading, as it compares `mode`, `start`, `ranges` and both lists with
    // each other.
    if (range) CheckRangeListsHoldWhatIsRead(step.range, place);
}

// Built anew for each step because the reader of `index` holds the number of items in the record.
MemberTable<ItemChange> ItemChangeMembers(bool entry, std::size_t count) {
    MemberTable<ItemChange> members = {
        {"index", true,
         [entry, count](JsonValue const& value, std::string const& place, ItemChange& change) {
             change.index = IndexAt(value, place, count, entry ? "entry" : "element",
                                    entry ? "entries" : "elements");
         },
         [](ItemChange const& change) { return Json(change.index); }},
        FieldMember("flags", &ItemChange::flags, WordAt),
    };
    // Only entries have a label, so `label` in a `set_element` step is refused as unknown.
    if (entry) members.push_back(FieldMember("label", &ItemChange::label, IntAt));
    // Every node face entry carries a result; only an element's may be removed.
    members.push_back(
        {"result", false,
         [entry](JsonValue const& value, std::string const& place, ItemChange& change) {
             // Tells a result set to null, which removes it, from a step that does not mention the
             // result. Both leave `change.result` empty.
             change.sets_result = true;
             change.result = entry ? EntryResultAt(value, place) : ElementResultAt(value, place);
         },
         [](ItemChange const& change) { return EchoOf(change.result); }});
    return members;
}

/// A step of one of the kinds besides `call`: its one member, read through `table` into `part`.
template <class Part>
void OneMemberStepAt(JsonValue const& value, std::string const& place, char const* kind,
                     MemberTable<Part> const& table, Part& part, Step& step) {
    // Filled by the inner reading and wrapped under `kind` afterwards, so that the echo has the
    // same shape as the step.
    Json echo;
    // A table of one member, so anything written beside `kind` in the step is unknown and refused.
    // The lambda may capture by reference because the table does not outlive this call.
    MemberTable<Step> const single = {{kind, true,
                                       [&](JsonValue const& member, std::string const& at, Step&) {
                                           ReadMembers(member, at, table, part, &echo);
                                       },
                                       nullptr}};
    ReadMembers(value, place, single, step);
    step.echo = Json::object();
    step.echo[kind] = std::move(echo);
}

Step StepAt(JsonValue const& value, std::string const& place,
            vorn_sandbox::RecordDesc const& record) {
    // Must come first: only on an object does the search for member names below make sense.
    ObjectAt(value, place);
    static char const* const kinds[] = {"call", "set", "set_element", "set_entry", "set_host"};
    std::vector<char const*> given;
    for (char const* kind : kinds) {
        if (value.contains(kind)) given.push_back(kind);
    }
    if (given.empty()) {
        Fail(place,
             "expected one of the members \"call\", \"set\", \"set_element\", \"set_entry\", "
             "\"set_host\"");
    }
    // The two names come in the order of `kinds` and not in that of the text, so a step with `set`
    // before `call` is reported as "call" and "set".
    if (given.size() > 1) {
        Fail(place, std::string("\"") + given[0] + "\" and \"" + given[1] +
                        "\" in one step; give each its own step");
    }
    Step step;
    std::string const kind = given[0];
    if (kind == "call") {
        CallAt(value, place, step);
    } else if (kind == "set") {
        step.kind = StepKind::Set;
        OneMemberStepAt(value, place, "set", kRecordSettingsMembers, step.record, step);
        // The check works on a copy, so `record` stays as the scenario opened with it and each
        // `set` is judged against that, not against earlier steps. Limits that arise while
        // running, such as lists already allocated, are left to the runner.
        vorn_sandbox::RecordDesc changed = record;
        changed.element_count = step.record.element_count;
        // Without a new count the layout is the one `RecordAt` has already accepted.
        if (step.record.element_count) {
            if (auto fault = vorn_sandbox::FindLayoutFault(changed))
                Fail(Child(Child(place, "set"), fault->place), fault->what);
        }
    } else if (kind == "set_element") {
        step.kind = StepKind::SetElement;
        // The size of the opening record holds for every step, because no kind of step adds or
        // removes elements or entries.
        OneMemberStepAt(value, place, "set_element",
                        ItemChangeMembers(false, record.elements.size()), step.item, step);
    } else if (kind == "set_entry") {
        step.kind = StepKind::SetEntry;
        OneMemberStepAt(value, place, "set_entry", ItemChangeMembers(true, record.entries.size()),
                        step.item, step);
    } else {
        // Only `set_host` is left, since `kind` was taken from the list above.
        step.kind = StepKind::SetHost;
        OneMemberStepAt(value, place, "set_host", kHostMembers, step.host, step);
    }
    return step;
}

// ---------------------------------------------------------------------------------------------
// The scenario

Scenario ScenarioAt(JsonValue const& document) {
    Scenario scenario;
    MemberTable<Scenario> const members = {
        {"host", false,
         [](JsonValue const& value, std::string const& place, Scenario& into) {
             ReadMembers(value, place, kHostMembers, into.host);
         },
         nullptr},
        {"record", true,
         [](JsonValue const& value, std::string const& place, Scenario& into) {
             // The steps are checked against `into.record`, so the record has to be read before
             // them.
             into.record = RecordAt(value, place);
         },
         nullptr},
        {"steps", true,
         [](JsonValue const& value, std::string const& place, Scenario& into) {
             ArrayAt(value, place);
             for (std::size_t i = 0; i < value.size(); ++i)
                 into.steps.push_back(StepAt(value[i], Item(place, i), into.record));
         },
         nullptr},
    };
    ReadMembers(document, "", members, scenario);
    // Filled in after the reading and only for the opening host. A `set_host` step that leaves the
    // parts out does not get these values.
    if (!scenario.host.work_part) scenario.host.work_part = 1;
    if (!scenario.host.root_part) scenario.host.root_part = 1;
    return scenario;
}

}  // namespace

bool ParseScenario(std::string const& text, std::string const& file_name, Scenario& scenario,
                   std::string& error) {
    try {
        // The assignment happens only once the whole document was accepted, so a refusal leaves
        // the caller's `scenario` as it was. On success `error` is not touched.
        scenario = ScenarioAt(ReadJsonDocument(text));
    } catch (ReadError const& refused) {
        // The message runs file, place, reason. The place is left out when it is empty, as it is
        // for a fault of the whole document. Other kinds of exception are not caught and reach the
        // caller.
        error = NameForMessage(file_name) + ": " +
                (refused.place.empty() ? "" : refused.place + ": ") + refused.what;
        return false;
    }
    return true;
}

}  // namespace vorn_cli
