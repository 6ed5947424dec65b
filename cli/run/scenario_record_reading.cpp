// Reading the thickness record: its options and counts, nodes, elements, node face entries, face
// table and map, and the filler block.
#include <optional>
#include <utility>

#include "run/scenario_members.h"

namespace vorn_sandbox {

// The JSON library finds this by argument-dependent lookup when a `ResultDesc` is turned into
// JSON, so it has to stand in the namespace of `ResultDesc`.
void to_json(vorn_cli::Json& echo, ResultDesc const& result) {
    echo = vorn_cli::Json::object();
    echo["id"] = result.id;
    echo["thickness"] = result.thickness;
}

}  // namespace vorn_sandbox

namespace vorn_cli {

namespace {

// Serves the record and the `set` step alike, so a member added here is accepted in both. It then
// also needs its line in `ApplySettings` for the record and in the runner's `RunSet` for the step.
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

// Builds both result tables, which differ only in whether `thickness` may be left out. An omitted
// member keeps the value that a fresh `ResultDesc` has.
MemberTable<vorn_sandbox::ResultDesc> ResultMembers(bool thickness_required) {
    return {
        ReadMember("id", &vorn_sandbox::ResultDesc::id, IntAt),
        ReadMember("thickness", &vorn_sandbox::ResultDesc::thickness, RealAt, thickness_required)};
}

MemberTable<vorn_sandbox::ResultDesc> const kElementResultMembers = ResultMembers(true);
MemberTable<vorn_sandbox::ResultDesc> const kEntryResultMembers = ResultMembers(false);

vorn_sandbox::ResultDesc ResultAt(JsonValue const& value, std::string const& place,
                                  MemberTable<vorn_sandbox::ResultDesc> const& table) {
    vorn_sandbox::ResultDesc result;
    ReadMembers(value, place, table, result);
    return result;
}

}  // namespace

// Null stands for an element without a result. In a `set_element` step the same null takes the
// element's result away.
std::optional<vorn_sandbox::ResultDesc> ElementResultAt(JsonValue const& value,
                                                        std::string const& place) {
    if (value.is_null()) return std::nullopt;
    return ResultAt(value, place, kElementResultMembers);
}

// Returns a plain result, with no way to say "none", because the runner writes through an entry's
// result pointer without testing it.
vorn_sandbox::ResultDesc EntryResultAt(JsonValue const& value, std::string const& place) {
    return ResultAt(value, place, kEntryResultMembers);
}

namespace {

// `id` may be left out because the `elements` reader of `kRecordMembers` numbers the elements
// before this table is applied.
MemberTable<vorn_sandbox::ElementDesc> const kElementMembers = {
    ReadMember("id", &vorn_sandbox::ElementDesc::id, IntAt),
    ReadMember("face", &vorn_sandbox::ElementDesc::face, ScenarioTagAt, true),
    {"nodes", true,
     [](JsonValue const& value, std::string const& place, vorn_sandbox::ElementDesc& element) {
         // The reader sees only its own element and cannot compare the indices with the record's
         // node list. What depends on the whole record waits for `FindLayoutFault` in `RecordAt`.
         FixedListAt(value, place, "node indices", IntAt, element.nodes);
     },
     nullptr},
    ReadMember("flags", &vorn_sandbox::ElementDesc::flags, WordAt),
    ReadMember("result", &vorn_sandbox::ElementDesc::result, ElementResultAt),
};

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
    // Has to come before `value.size()` is used: the JSON library gives a size for other types
    // too, 1 for a number and the member count for an object.
    ArrayAt(value, place);
    std::vector<Object> list(value.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Runs before the members are read, so that a value from the file replaces the prepared
        // one. The third element gets id 2 if it names none, and keeps 40 if it says `"id": 40`.
        start(list[i], i);
        ReadMembers(value[i], Item(place, i), table, list[i]);
    }
    return list;
}

template <class Object>
std::vector<Object> ObjectsAt(JsonValue const& value, std::string const& place,
                              MemberTable<Object> const& table) {
    // The list needs no preparation here: members left out keep the defaults of `Object`.
    return ObjectsAt(value, place, table, [](Object&, std::size_t) {});
}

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

std::optional<vorn_sandbox::FillerDesc> FillerAt(JsonValue const& value, std::string const& place) {
    // Null means no filler block at all. An empty object is different: both lists and the label
    // base are optional, so it gives a block that holds the defaults.
    if (value.is_null()) return std::nullopt;
    vorn_sandbox::FillerDesc filler;
    ReadMembers(value, place, kFillerMembers, filler);
    return filler;
}

// Turns an object such as {"5": [0, 1]} into face 5 with elements 0 and 1. The result is ordered
// by tag number, whatever the order in the file.
std::map<unsigned int, std::vector<int>> FaceElementsAt(JsonValue const& value,
                                                        std::string const& place) {
    std::map<unsigned int, std::vector<int>> face_elements;
    ObjectAt(value, place);
    for (auto member = value.begin(); member != value.end(); ++member) {
        std::string const member_place = Child(place, member.key());
        unsigned int const face = KeyTagAt(member.key(), member_place, kMaxScenarioTag);
        // Duplicates are judged by the tag's number, not by the key's text, so two keys that read
        // as the same tag are refused. `emplace` would otherwise keep the first list and silently
        // drop the second.
        if (!face_elements.emplace(face, ListAt<int>(member.value(), member_place, IntAt)).second)
            Fail(member_place, "face " + std::to_string(face) + " given twice");
    }
    return face_elements;
}

/// The record as read: its options and counts as a `set` step gives them, the rest as described.
struct RecordReading {
    // Kept apart from `desc` because these fields can say "not given", which the plain fields of
    // the description cannot; `ApplySettings` merges the two.
    RecordSettings settings;
    vorn_sandbox::RecordDesc desc;
};

// Makes a member of `RecordDesc` usable in a table of `RecordReading`: it is put in a table of
// one, lifted through `desc` and taken out again. The member is returned by value, since the
// temporary table ends with the statement.
template <class Field, class Read>
Member<RecordReading> DescMember(char const* name, Field vorn_sandbox::RecordDesc::*field,
                                 Read read, bool required = false) {
    return Lifted(MemberTable<vorn_sandbox::RecordDesc>{ReadMember(name, field, read, required)},
                  &RecordReading::desc)
        .front();
}

// Copies `kRecordSettingsMembers` while it is being initialised, so it has to stay below that
// table in the same file. The tables named inside the lambdas are used only when a record is read.
MemberTable<RecordReading> const kRecordMembers = Joined(
    Lifted(kRecordSettingsMembers, &RecordReading::settings),
    {
        DescMember(
            "nodes", &vorn_sandbox::RecordDesc::nodes,
            [](JsonValue const& value, std::string const& place) {
                return ListAt<QX_NODE_POINT_s>(
                    value, place, [](JsonValue const& item, std::string const& at) {
                        // The braces zero every field of the point, so whatever the coordinates do
                        // not fill is 0 and not indeterminate.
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

// A setting left out keeps the default that `RecordDesc` already holds.
void ApplySettings(RecordSettings const& settings, vorn_sandbox::RecordDesc& record) {
    record.owner_tag = settings.owner_tag.value_or(record.owner_tag);
    record.calc_mode = settings.calc_mode.value_or(record.calc_mode);
    record.plot_active = settings.plot_active.value_or(record.plot_active);
    record.sign_enabled = settings.sign_enabled.value_or(record.sign_enabled);
    record.sign_mode = settings.sign_mode.value_or(record.sign_mode);
    record.node_count = settings.node_count.value_or(record.node_count);
    // This count and the next are copied as optionals, so that "not given" reaches the description
    // instead of being replaced by a number here.
    record.element_count = settings.element_count;
    record.plot_element_total = settings.plot_element_total;
}

}  // namespace

// Gives the step reader the same table. It may be called only once static initialisation is over:
// an initialiser in another source file could run before the table exists.
MemberTable<RecordSettings> const& RecordSettingsMembers() {
    return kRecordSettingsMembers;
}

vorn_sandbox::RecordDesc RecordAt(JsonValue const& value, std::string const& place) {
    RecordReading reading;
    ReadMembers(value, place, kRecordMembers, reading);
    // Has to come before the layout check, which would otherwise judge the record without the
    // counts the scenario gave.
    ApplySettings(reading.settings, reading.desc);
    // The fault's place is relative to the record, so the record's own place goes in front:
    // `entries[3].node` becomes `record.entries[3].node`.
    if (auto fault = vorn_sandbox::FindLayoutFault(reading.desc))
        Fail(place + "." + fault->place, fault->what);
    // The move is needed because a member of a local object is not moved implicitly on return;
    // without it the whole description would be copied.
    return std::move(reading.desc);
}

}  // namespace vorn_cli
