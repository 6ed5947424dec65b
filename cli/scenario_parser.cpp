// Reading scenarios: the JSON members with their types and defaults, the echo of every step, the
// tags the scenario names, and the checks of the record's invariants.
#include "scenario_parser.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <set>
#include <unordered_map>
#include <utility>

namespace vorn_cli {

namespace {

using vorn_sandbox::Kind;

/// A refused scenario: where, and why.
struct ScenarioError {
    std::string place;
    std::string what;
};

[[noreturn]] void Fail(std::string const& place, std::string what) {
    throw ScenarioError{place, std::move(what)};
}

std::string Child(std::string const& place, std::string const& name) {
    return place.empty() ? name : place + "." + name;
}

std::string Item(std::string const& place, std::size_t index) {
    return place + "[" + std::to_string(index) + "]";
}

std::string Counted(std::size_t count, char const* singular, char const* plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

std::string Describe(Json const& value) {
    switch (value.type()) {
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return value.dump();
        case Json::value_t::string:
            return "a string";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::object:
            return "an object";
        case Json::value_t::array:
            return "an array";
        default:
            return "null";
    }
}

[[noreturn]] void WrongType(std::string const& place, char const* expected, Json const& got) {
    Fail(place, std::string("expected ") + expected + ", got " + Describe(got));
}

// ---------------------------------------------------------------------------------------------
// Members and values

Json const& ObjectAt(Json const& value, std::string const& place) {
    if (!value.is_object()) WrongType(place, "an object", value);
    return value;
}

Json const& ArrayAt(Json const& value, std::string const& place) {
    if (!value.is_array()) WrongType(place, "an array", value);
    return value;
}

/// Refuses a member that `known` does not list, so that a misspelt option is not silently
/// ignored.
void CheckMembers(Json const& object, std::string const& place,
                  std::initializer_list<char const*> known) {
    for (auto member = object.begin(); member != object.end(); ++member) {
        bool listed = std::any_of(known.begin(), known.end(),
                                  [&](char const* name) { return member.key() == name; });
        if (!listed) Fail(Child(place, member.key()), "unknown member");
    }
}

Json const* Find(Json const& object, char const* name) {
    auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

Json const& Require(Json const& object, std::string const& place, char const* name) {
    Json const* member = Find(object, name);
    if (!member) Fail(Child(place, name), "missing (required)");
    return *member;
}

long long IntegerAt(Json const& value, std::string const& place, long long min, long long max) {
    if (!value.is_number_integer()) WrongType(place, "an integer", value);
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(max))
            Fail(place, std::to_string(number) + " is above " + std::to_string(max));
        if (min > 0 && number < static_cast<std::uint64_t>(min))
            Fail(place, std::to_string(number) + " is below " + std::to_string(min));
        return static_cast<long long>(number);
    }
    auto number = value.get<std::int64_t>();
    if (number < min) Fail(place, std::to_string(number) + " is below " + std::to_string(min));
    if (number > max) Fail(place, std::to_string(number) + " is above " + std::to_string(max));
    return number;
}

int IntAt(Json const& value, std::string const& place) {
    return static_cast<int>(IntegerAt(value, place, INT_MIN, INT_MAX));
}

/// A 32-bit unsigned member (flags, `calc_mode`): negative values stand for their two's
/// complement, so that -1 gives 0xFFFFFFFF.
unsigned int WordAt(Json const& value, std::string const& place) {
    long long number = IntegerAt(value, place, INT_MIN, UINT_MAX);
    return static_cast<unsigned int>(static_cast<std::uint32_t>(number & 0xFFFFFFFFll));
}

unsigned int TagAt(Json const& value, std::string const& place) {
    return static_cast<unsigned int>(IntegerAt(value, place, 0, kMaxScenarioTag));
}

/// An integer the plug-in adds to or subtracts from (ids, labels, `node_count`, `ranges`,
/// `start`): bounded so that its sums stay within an int.
int SmallIntAt(Json const& value, std::string const& place) {
    return static_cast<int>(IntegerAt(value, place, -kMaxScenarioMagnitude, kMaxScenarioMagnitude));
}

int CountAt(Json const& value, std::string const& place) {
    return static_cast<int>(IntegerAt(value, place, INT_MIN, kMaxScenarioCount));
}

int IndexAt(Json const& value, std::string const& place, std::size_t size, char const* singular,
            char const* plural) {
    long long index = IntegerAt(value, place, LLONG_MIN, LLONG_MAX);
    if (index < 0 || static_cast<unsigned long long>(index) >= size) {
        Fail(place, std::string(singular) + " " + std::to_string(index) + " out of range (" +
                        Counted(size, singular, plural) + ")");
    }
    return static_cast<int>(index);
}

double RealAt(Json const& value, std::string const& place) {
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
        std::string const& text = value.get_ref<std::string const&>();
        if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
        if (text == "inf") return std::numeric_limits<double>::infinity();
        if (text == "-inf") return -std::numeric_limits<double>::infinity();
        Fail(place, "expected a number, \"nan\", \"inf\" or \"-inf\", got \"" + text + "\"");
    }
    WrongType(place, "a number", value);
}

bool BoolAt(Json const& value, std::string const& place) {
    if (!value.is_boolean()) WrongType(place, "true or false", value);
    return value.get<bool>();
}

std::string const& StringAt(Json const& value, std::string const& place) {
    if (!value.is_string()) WrongType(place, "a string", value);
    return value.get_ref<std::string const&>();
}

template <class T, class Read>
std::vector<T> ListAt(Json const& value, std::string const& place, Read const& read) {
    std::vector<T> list;
    for (std::size_t i = 0; i < ArrayAt(value, place).size(); ++i)
        list.push_back(read(value[i], Item(place, i)));
    return list;
}

template <class Read>
void FixedListAt(Json const& value, std::string const& place, std::size_t count, char const* what,
                 Read const& read) {
    if (ArrayAt(value, place).size() != count) {
        Fail(place, "expected " + std::to_string(count) + " " + what + ", got " +
                        std::to_string(value.size()));
    }
    for (std::size_t i = 0; i < count; ++i)
        read(value[i], Item(place, i), i);
}

void PointAt(Json const& value, std::string const& place, double (&xyz)[3]) {
    FixedListAt(
        value, place, 3, "coordinates",
        [&](Json const& item, std::string const& at, std::size_t i) { xyz[i] = RealAt(item, at); });
}

/// A tag given as a member name ("7"), as `rm_parts` and `face_elements` key their members.
unsigned int KeyTagAt(std::string const& key, std::string const& place) {
    bool digits = !key.empty() && key.size() <= 10 &&
                  std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) Fail(place, "expected a tag as the member name");
    unsigned long long tag = std::stoull(key);
    if (tag > kMaxScenarioTag)
        Fail(place, std::to_string(tag) + " is above " + std::to_string(kMaxScenarioTag));
    return static_cast<unsigned int>(tag);
}

Json Reals(std::vector<double> const& values) {
    Json list = Json::array();
    for (double value : values)
        list.push_back(Number(value));
    return list;
}

// ---------------------------------------------------------------------------------------------
// Host

vorn_sandbox::FaultKind FaultKindAt(Json const& value, std::string const& place) {
    std::string const& kind = StringAt(value, place);
    if (kind == "std") return vorn_sandbox::FaultKind::Std;
    if (kind == "host") return vorn_sandbox::FaultKind::Host;
    Fail(place, "expected \"std\" or \"host\", got \"" + kind + "\"");
}

FaultSpec FaultAt(Json const& value, std::string const& place, Json& echo) {
    CheckMembers(ObjectAt(value, place), place, {"op", "nth", "kind"});
    FaultSpec fault;
    std::string const op_place = Child(place, "op");
    fault.op = StringAt(Require(value, place, "op"), op_place);
    if (fault.op.empty()) Fail(op_place, "expected the name of an operation");
    if (Json const* nth = Find(value, "nth"))
        fault.nth = static_cast<int>(IntegerAt(*nth, Child(place, "nth"), 1, INT_MAX));
    if (Json const* kind = Find(value, "kind"))
        fault.kind = FaultKindAt(*kind, Child(place, "kind"));
    echo = Json::object();
    echo["op"] = fault.op;
    echo["nth"] = fault.nth;
    echo["kind"] = fault.kind == vorn_sandbox::FaultKind::Host ? "host" : "std";
    return fault;
}

void OptionalBool(Json const& object, std::string const& place, char const* name,
                  std::optional<bool>& to, Json& echo) {
    if (Json const* member = Find(object, name)) {
        to = BoolAt(*member, Child(place, name));
        echo[name] = *to;
    }
}

void OptionalTag(Json const& object, std::string const& place, char const* name,
                 std::optional<unsigned int>& to, Json& echo) {
    if (Json const* member = Find(object, name)) {
        to = TagAt(*member, Child(place, name));
        echo[name] = *to;
    }
}

HostSettings HostAt(Json const& value, std::string const& place, Json& echo) {
    CheckMembers(ObjectAt(value, place), place,
                 {"work_part", "root_part", "design_in_context", "rm_parts", "emphasis",
                  "adjust_offset", "refuse_shrink_zero", "mesh_factory_null", "render_mesh",
                  "render_flag4", "render_aux_decor", "allocator_null", "throw"});
    HostSettings host;
    echo = Json::object();
    OptionalTag(value, place, "work_part", host.work_part, echo);
    OptionalTag(value, place, "root_part", host.root_part, echo);
    OptionalBool(value, place, "design_in_context", host.design_in_context, echo);
    if (Json const* rm_parts = Find(value, "rm_parts")) {
        std::string const at = Child(place, "rm_parts");
        ObjectAt(*rm_parts, at);
        for (auto member = rm_parts->begin(); member != rm_parts->end(); ++member) {
            std::string const member_place = Child(at, member.key());
            unsigned int part = KeyTagAt(member.key(), member_place);
            host.rm_parts[part] = TagAt(member.value(), member_place);
        }
        Json listed = Json::object();
        for (auto const& [part, rm_part] : host.rm_parts)
            listed[std::to_string(part)] = rm_part;
        echo["rm_parts"] = listed;
    }
    OptionalBool(value, place, "emphasis", host.emphasis, echo);
    if (Json const* offset = Find(value, "adjust_offset")) {
        double xyz[3];
        PointAt(*offset, Child(place, "adjust_offset"), xyz);
        host.adjust_offset = std::array<double, 3>{xyz[0], xyz[1], xyz[2]};
        echo["adjust_offset"] = Reals({xyz[0], xyz[1], xyz[2]});
    }
    OptionalBool(value, place, "refuse_shrink_zero", host.refuse_shrink_zero, echo);
    OptionalBool(value, place, "mesh_factory_null", host.mesh_factory_null, echo);
    OptionalBool(value, place, "render_mesh", host.render_mesh, echo);
    OptionalBool(value, place, "render_flag4", host.render_flag4, echo);
    OptionalBool(value, place, "render_aux_decor", host.render_aux_decor, echo);
    OptionalBool(value, place, "allocator_null", host.allocator_null, echo);
    if (Json const* fault = Find(value, "throw")) {
        host.sets_fault = true;
        Json fault_echo;
        if (!fault->is_null()) host.fault = FaultAt(*fault, Child(place, "throw"), fault_echo);
        echo["throw"] = fault_echo;
    }
    return host;
}

// ---------------------------------------------------------------------------------------------
// Record

vorn_sandbox::ResultDesc ResultAt(Json const& value, std::string const& place,
                                  bool thickness_required) {
    CheckMembers(ObjectAt(value, place), place, {"id", "thickness"});
    vorn_sandbox::ResultDesc result;
    if (Json const* id = Find(value, "id")) result.id = IntAt(*id, Child(place, "id"));
    Json const* thickness = Find(value, "thickness");
    if (!thickness && thickness_required) Require(value, place, "thickness");
    if (thickness) result.thickness = RealAt(*thickness, Child(place, "thickness"));
    return result;
}

Json ResultEcho(std::optional<vorn_sandbox::ResultDesc> const& result) {
    if (!result) return nullptr;
    Json echo = Json::object();
    echo["id"] = result->id;
    echo["thickness"] = Number(result->thickness);
    return echo;
}

/// The record's options and counts, as the record itself and `set` steps give them.
void RecordSettingsAt(Json const& object, std::string const& place, RecordSettings& settings,
                      Json& echo) {
    auto read = [&](char const* name, auto& to, auto const& read_value) {
        Json const* member = Find(object, name);
        if (!member) return;
        to = read_value(*member, Child(place, name));
        echo[name] = *to;
    };
    read("owner_tag", settings.owner_tag, TagAt);
    read("calc_mode", settings.calc_mode, WordAt);
    read("plot_active", settings.plot_active, IntAt);
    read("sign_enabled", settings.sign_enabled, IntAt);
    read("sign_mode", settings.sign_mode, IntAt);
    read("node_count", settings.node_count, SmallIntAt);
    read("element_count", settings.element_count, CountAt);
    read("plot_element_total", settings.plot_element_total, CountAt);
}

vorn_sandbox::ElementDesc ElementAt(Json const& value, std::string const& place, std::size_t index,
                                    std::size_t node_count) {
    CheckMembers(ObjectAt(value, place), place, {"id", "face", "nodes", "flags", "result"});
    vorn_sandbox::ElementDesc element;
    element.id = static_cast<int>(index);
    if (Json const* id = Find(value, "id")) element.id = SmallIntAt(*id, Child(place, "id"));
    element.face = TagAt(Require(value, place, "face"), Child(place, "face"));
    FixedListAt(Require(value, place, "nodes"), Child(place, "nodes"), 3, "node indices",
                [&](Json const& item, std::string const& at, std::size_t i) {
                    element.nodes[i] = IndexAt(item, at, node_count, "node", "nodes");
                });
    if (Json const* flags = Find(value, "flags"))
        element.flags = WordAt(*flags, Child(place, "flags"));
    Json const* result = Find(value, "result");
    if (result && !result->is_null())
        element.result = ResultAt(*result, Child(place, "result"), true);
    return element;
}

vorn_sandbox::EntryDesc EntryAt(Json const& value, std::string const& place,
                                std::size_t node_count) {
    CheckMembers(ObjectAt(value, place), place, {"node", "face", "label", "flags", "result"});
    vorn_sandbox::EntryDesc entry;
    entry.node =
        IndexAt(Require(value, place, "node"), Child(place, "node"), node_count, "node", "nodes");
    entry.face = TagAt(Require(value, place, "face"), Child(place, "face"));
    if (Json const* label = Find(value, "label"))
        entry.label = SmallIntAt(*label, Child(place, "label"));
    if (Json const* flags = Find(value, "flags"))
        entry.flags = WordAt(*flags, Child(place, "flags"));
    if (Json const* result = Find(value, "result"))
        entry.result = ResultAt(*result, Child(place, "result"), false);
    return entry;
}

vorn_sandbox::FillerDesc FillerAt(Json const& value, std::string const& place) {
    CheckMembers(ObjectAt(value, place), place, {"elem_label_base", "nodes", "elements"});
    vorn_sandbox::FillerDesc filler;
    if (Json const* base = Find(value, "elem_label_base"))
        filler.elem_label_base = WordAt(*base, Child(place, "elem_label_base"));
    if (Json const* nodes = Find(value, "nodes")) {
        filler.nodes = ListAt<vorn_sandbox::FillerNodeDesc>(
            *nodes, Child(place, "nodes"), [](Json const& item, std::string const& at) {
                CheckMembers(ObjectAt(item, at), at, {"label", "xyz"});
                vorn_sandbox::FillerNodeDesc node;
                node.label = WordAt(Require(item, at, "label"), Child(at, "label"));
                PointAt(Require(item, at, "xyz"), Child(at, "xyz"), node.xyz);
                return node;
            });
    }
    if (Json const* elements = Find(value, "elements")) {
        std::size_t const node_count = filler.nodes.size();
        filler.elements = ListAt<vorn_sandbox::FillerElementDesc>(
            *elements, Child(place, "elements"), [&](Json const& item, std::string const& at) {
                CheckMembers(ObjectAt(item, at), at, {"nodes", "thickness"});
                vorn_sandbox::FillerElementDesc element;
                FixedListAt(Require(item, at, "nodes"), Child(at, "nodes"), 4, "node indices",
                            [&](Json const& index, std::string const& index_at, std::size_t i) {
                                element.nodes[i] =
                                    IndexAt(index, index_at, node_count, "node", "nodes");
                            });
                element.thickness = RealAt(Require(item, at, "thickness"), Child(at, "thickness"));
                return element;
            });
    }
    return filler;
}

vorn_sandbox::RecordDesc RecordAt(Json const& value, std::string const& place) {
    CheckMembers(ObjectAt(value, place), place,
                 {"owner_tag", "calc_mode", "plot_active", "sign_enabled", "sign_mode",
                  "node_count", "element_count", "plot_element_total", "nodes", "elements",
                  "entries", "faces", "face_elements", "unmapped_faces", "filler"});
    RecordSettings settings;
    Json unused;
    RecordSettingsAt(value, place, settings, unused);
    vorn_sandbox::RecordDesc record;
    record.owner_tag = settings.owner_tag.value_or(record.owner_tag);
    record.calc_mode = settings.calc_mode.value_or(record.calc_mode);
    record.plot_active = settings.plot_active.value_or(record.plot_active);
    record.sign_enabled = settings.sign_enabled.value_or(record.sign_enabled);
    record.sign_mode = settings.sign_mode.value_or(record.sign_mode);
    record.node_count = settings.node_count.value_or(record.node_count);
    record.element_count = settings.element_count;
    record.plot_element_total = settings.plot_element_total;

    record.nodes = ListAt<QX_NODE_POINT_s>(Require(value, place, "nodes"), Child(place, "nodes"),
                                           [](Json const& item, std::string const& at) {
                                               QX_NODE_POINT_s point{};
                                               PointAt(item, at, point.xyz);
                                               return point;
                                           });
    std::size_t const node_count = record.nodes.size();
    std::string const elements_place = Child(place, "elements");
    Json const& elements = ArrayAt(Require(value, place, "elements"), elements_place);
    for (std::size_t i = 0; i < elements.size(); ++i)
        record.elements.push_back(ElementAt(elements[i], Item(elements_place, i), i, node_count));
    if (Json const* entries = Find(value, "entries")) {
        record.entries = ListAt<vorn_sandbox::EntryDesc>(
            *entries, Child(place, "entries"),
            [&](Json const& item, std::string const& at) { return EntryAt(item, at, node_count); });
    }
    if (Json const* faces = Find(value, "faces"))
        record.faces = ListAt<unsigned int>(*faces, Child(place, "faces"), TagAt);
    if (Json const* face_elements = Find(value, "face_elements")) {
        std::string const at = Child(place, "face_elements");
        ObjectAt(*face_elements, at);
        for (auto member = face_elements->begin(); member != face_elements->end(); ++member) {
            std::string const member_place = Child(at, member.key());
            unsigned int face = KeyTagAt(member.key(), member_place);
            record.face_elements[face] = ListAt<int>(
                member.value(), member_place, [&](Json const& item, std::string const& item_at) {
                    return IndexAt(item, item_at, record.elements.size(), "element", "elements");
                });
        }
    }
    if (Json const* unmapped = Find(value, "unmapped_faces"))
        record.unmapped_faces =
            ListAt<unsigned int>(*unmapped, Child(place, "unmapped_faces"), TagAt);
    if (Json const* filler = Find(value, "filler")) {
        if (!filler->is_null()) record.filler = FillerAt(*filler, Child(place, "filler"));
    }
    return record;
}

// ---------------------------------------------------------------------------------------------
// The record's invariants

/// The face table as the thickness stand-in builds it.
std::vector<unsigned int> FaceTable(vorn_sandbox::RecordDesc const& record) {
    if (record.faces) return *record.faces;
    std::vector<unsigned int> table;
    for (vorn_sandbox::ElementDesc const& element : record.elements) {
        if (std::find(table.begin(), table.end(), element.face) == table.end())
            table.push_back(element.face);
    }
    return table;
}

/// Each mapped face with its element indices, in face-table order.
std::vector<std::pair<unsigned int, std::vector<int>>> MappedFaces(
    vorn_sandbox::RecordDesc const& record) {
    std::set<unsigned int> seen(record.unmapped_faces.begin(), record.unmapped_faces.end());
    std::vector<std::pair<unsigned int, std::vector<int>>> mapped;
    for (unsigned int face : FaceTable(record)) {
        if (!seen.insert(face).second) continue;
        auto listed = record.face_elements.find(face);
        std::vector<int> elems;
        if (listed != record.face_elements.end()) {
            elems = listed->second;
        } else {
            for (std::size_t k = 0; k < record.elements.size(); ++k) {
                if (record.elements[k].face == face) elems.push_back(static_cast<int>(k));
            }
        }
        mapped.emplace_back(face, std::move(elems));
    }
    return mapped;
}

void CheckFacesListed(vorn_sandbox::RecordDesc const& record) {
    if (!record.faces) return;
    std::set<unsigned int> const table(record.faces->begin(), record.faces->end());
    auto check = [&](unsigned int face, std::string const& place) {
        if (!table.count(face))
            Fail(place, "face " + std::to_string(face) + " is not in the face table");
    };
    for (std::size_t k = 0; k < record.elements.size(); ++k)
        check(record.elements[k].face, Child(Item("record.elements", k), "face"));
    for (auto const& listed : record.face_elements)
        check(listed.first, Child("record.face_elements", std::to_string(listed.first)));
    for (std::size_t i = 0; i < record.unmapped_faces.size(); ++i)
        check(record.unmapped_faces[i], Item("record.unmapped_faces", i));
}

using EntryIndex = std::map<std::pair<int, unsigned int>, std::size_t>;

EntryIndex IndexEntries(vorn_sandbox::RecordDesc const& record) {
    EntryIndex index;
    for (std::size_t i = 0; i < record.entries.size(); ++i) {
        vorn_sandbox::EntryDesc const& entry = record.entries[i];
        auto [at, fresh] = index.emplace(std::make_pair(entry.node, entry.face), i);
        if (!fresh) {
            Fail(Item("record.entries", i),
                 "node " + std::to_string(entry.node) + " already has an entry for face " +
                     std::to_string(entry.face) + " (" + Item("record.entries", at->second) + ")");
        }
    }
    return index;
}

/// Every node of an element that a face mesh is built from needs an entry for that face, and for
/// the element's own face, which a range mesh build reads.
void CheckEntries(vorn_sandbox::RecordDesc const& record, EntryIndex const& entries) {
    for (auto const& [face, elems] : MappedFaces(record)) {
        for (int k : elems) {
            vorn_sandbox::ElementDesc const& element = record.elements[static_cast<std::size_t>(k)];
            for (std::size_t j = 0; j < 3; ++j) {
                int node = element.nodes[j];
                for (unsigned int needed : {face, element.face}) {
                    if (entries.count({node, needed})) continue;
                    Fail(Item(Child(Item("record.elements", static_cast<std::size_t>(k)), "nodes"),
                              j),
                         "node " + std::to_string(node) + " has no entry for face " +
                             std::to_string(needed));
                }
            }
        }
    }
}

/// `plot_element_total` sizes the face colour data, which every mapped face's elements must fit.
void CheckPlotTotal(vorn_sandbox::RecordDesc const& record, int total, std::string const& place) {
    for (auto const& [face, elems] : MappedFaces(record)) {
        if (static_cast<long long>(elems.size()) <= total) continue;
        Fail(place, std::to_string(total) + " is below the " +
                        Counted(elems.size(), "element", "elements") + " of face " +
                        std::to_string(face));
    }
    if (total < 0) Fail(place, std::to_string(total) + " is below 0");
}

void CheckRecord(vorn_sandbox::RecordDesc const& record) {
    CheckFacesListed(record);
    CheckEntries(record, IndexEntries(record));
    CheckPlotTotal(record,
                   record.plot_element_total.value_or(static_cast<int>(record.elements.size())),
                   "record.plot_element_total");
}

// ---------------------------------------------------------------------------------------------
// Steps

char const* OperationName(Operation operation) {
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

Operation OperationAt(Json const& value, std::string const& place) {
    std::string const& name = StringAt(value, place);
    for (Operation operation :
         {Operation::Setup, Operation::Update, Operation::Filler, Operation::Range}) {
        if (name == OperationName(operation)) return operation;
    }
    Fail(place, "unknown operation \"" + name + "\" (setup, update, filler, range)");
}

void RangeAt(Json const& value, std::string const& place, RangeArguments& range, Json& echo) {
    if (Json const* faces = Find(value, "faces")) {
        range.faces = ListAt<unsigned int>(*faces, Child(place, "faces"), TagAt);
        echo["faces"] = range.faces;
    }
    auto integer = [&](char const* name, int& to) {
        if (Json const* member = Find(value, name)) {
            to = SmallIntAt(*member, Child(place, name));
            echo[name] = to;
        }
    };
    auto real = [&](char const* name, double& to) {
        if (Json const* member = Find(value, name)) {
            to = RealAt(*member, Child(place, name));
            echo[name] = Number(to);
        }
    };
    auto reals = [&](char const* name, std::vector<double>& to) {
        if (Json const* member = Find(value, name)) {
            to = ListAt<double>(*member, Child(place, name), RealAt);
            echo[name] = Reals(to);
        }
    };
    integer("mode", range.mode);
    real("lower", range.lower);
    real("upper", range.upper);
    integer("ranges", range.ranges);
    reals("range_min", range.range_min);
    reals("range_max", range.range_max);
    integer("start", range.start);
    if (range.mode == 0) return;
    // The driver reads ranges 12 - start to ranges - 1 of both lists.
    if (range.start > 12) Fail(Child(place, "start"), std::to_string(range.start) + " is above 12");
    for (auto const* list : {&range.range_min, &range.range_max}) {
        if (range.ranges <= 0 || static_cast<long long>(list->size()) >= range.ranges) continue;
        char const* name = list == &range.range_min ? "range_min" : "range_max";
        Fail(Child(place, name), Counted(list->size(), "entry", "entries") +
                                     ", fewer than ranges (" + std::to_string(range.ranges) + ")");
    }
}

void CallAt(Json const& value, std::string const& place, Step& step) {
    step.kind = StepKind::Call;
    step.operation = OperationAt(Require(value, place, "call"), Child(place, "call"));
    if (step.operation == Operation::Range) {
        CheckMembers(value, place,
                     {"call", "faces", "mode", "lower", "upper", "ranges", "range_min", "range_max",
                      "start", "via"});
    } else {
        CheckMembers(value, place, {"call", "via"});
    }
    step.echo["call"] = OperationName(step.operation);
    if (step.operation == Operation::Range) RangeAt(value, place, step.range, step.echo);
    step.route = step.operation == Operation::Filler ? Route::Export : Route::Interface;
    Json const* via = Find(value, "via");
    if (!via) return;
    std::string const via_place = Child(place, "via");
    std::string const& route = StringAt(*via, via_place);
    if (route == "export") {
        step.route = Route::Export;
    } else if (route == "interface") {
        if (step.operation == Operation::Filler)
            Fail(via_place, "the filler mesh has no interface operation");
        step.route = Route::Interface;
    } else {
        Fail(via_place, "expected \"interface\" or \"export\", got \"" + route + "\"");
    }
    step.echo["via"] = route;
}

void ItemChangeAt(Json const& value, std::string const& place, std::size_t count, bool entry,
                  ItemChange& change, Json& echo) {
    if (entry) {
        CheckMembers(ObjectAt(value, place), place, {"index", "flags", "label", "result"});
    } else {
        CheckMembers(ObjectAt(value, place), place, {"index", "flags", "result"});
    }
    change.index = IndexAt(Require(value, place, "index"), Child(place, "index"), count,
                           entry ? "entry" : "element", entry ? "entries" : "elements");
    echo["index"] = change.index;
    if (Json const* flags = Find(value, "flags")) {
        change.flags = WordAt(*flags, Child(place, "flags"));
        echo["flags"] = *change.flags;
    }
    if (Json const* label = Find(value, "label")) {
        change.label = SmallIntAt(*label, Child(place, "label"));
        echo["label"] = *change.label;
    }
    if (Json const* result = Find(value, "result")) {
        change.sets_result = true;
        // Every node face entry carries a result; only an element's may be removed.
        if (entry || !result->is_null())
            change.result = ResultAt(*result, Child(place, "result"), !entry);
        echo["result"] = ResultEcho(change.result);
    }
}

Step StepAt(Json const& value, std::string const& place, vorn_sandbox::RecordDesc const& record) {
    ObjectAt(value, place);
    Step step;
    step.echo = Json::object();
    static char const* const kinds[] = {"call", "set", "set_element", "set_entry", "set_host"};
    std::vector<char const*> given;
    for (char const* kind : kinds) {
        if (Find(value, kind)) given.push_back(kind);
    }
    if (given.empty()) {
        Fail(place,
             "expected one of the members \"call\", \"set\", \"set_element\", \"set_entry\", "
             "\"set_host\"");
    }
    if (given.size() > 1) {
        Fail(place, std::string("\"") + given[0] + "\" and \"" + given[1] +
                        "\" in one step; give each its own step");
    }
    std::string const kind = given[0];
    if (kind == "call") {
        CallAt(value, place, step);
        return step;
    }
    CheckMembers(value, place, {given[0]});
    std::string const at = Child(place, kind);
    Json& echo = step.echo[kind];
    echo = Json::object();
    if (kind == "set") {
        step.kind = StepKind::Set;
        CheckMembers(ObjectAt(value.at(kind), at), at,
                     {"owner_tag", "calc_mode", "plot_active", "sign_enabled", "sign_mode",
                      "node_count", "element_count", "plot_element_total"});
        RecordSettingsAt(value.at(kind), at, step.record, echo);
        if (step.record.plot_element_total)
            CheckPlotTotal(record, *step.record.plot_element_total,
                           Child(at, "plot_element_total"));
    } else if (kind == "set_element") {
        step.kind = StepKind::SetElement;
        ItemChangeAt(value.at(kind), at, record.elements.size(), false, step.item, echo);
    } else if (kind == "set_entry") {
        step.kind = StepKind::SetEntry;
        ItemChangeAt(value.at(kind), at, record.entries.size(), true, step.item, echo);
    } else {
        step.kind = StepKind::SetHost;
        step.host = HostAt(value.at(kind), at, echo);
    }
    return step;
}

// ---------------------------------------------------------------------------------------------
// Named objects

int Rank(Kind kind) {
    return kind == Kind::Part ? 0 : kind == Kind::Face ? 1 : 2;
}

void Name(std::map<unsigned int, Kind>& named, unsigned int tag, Kind kind) {
    if (tag == 0) return;
    auto [at, fresh] = named.emplace(tag, kind);
    if (!fresh && Rank(kind) < Rank(at->second)) at->second = kind;
}

void NameHostObjects(std::map<unsigned int, Kind>& named, HostSettings const& host) {
    if (host.work_part) Name(named, *host.work_part, Kind::Part);
    if (host.root_part) Name(named, *host.root_part, Kind::Part);
    for (auto const& [part, rm_part] : host.rm_parts) {
        Name(named, part, Kind::Part);
        Name(named, rm_part, Kind::Part);
    }
}

std::map<unsigned int, Kind> NamedObjects(Scenario const& scenario) {
    std::map<unsigned int, Kind> named;
    vorn_sandbox::RecordDesc const& record = scenario.record;
    NameHostObjects(named, scenario.host);
    for (vorn_sandbox::ElementDesc const& element : record.elements)
        Name(named, element.face, Kind::Face);
    for (vorn_sandbox::EntryDesc const& entry : record.entries)
        Name(named, entry.face, Kind::Face);
    for (unsigned int face : FaceTable(record))
        Name(named, face, Kind::Face);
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

Scenario ScenarioAt(Json const& document) {
    CheckMembers(ObjectAt(document, ""), "", {"host", "record", "steps"});
    Scenario scenario;
    Json unused;
    if (Json const* host = Find(document, "host")) scenario.host = HostAt(*host, "host", unused);
    if (!scenario.host.work_part) scenario.host.work_part = 1;
    if (!scenario.host.root_part) scenario.host.root_part = 1;
    scenario.record = RecordAt(Require(document, "", "record"), "record");
    CheckRecord(scenario.record);
    Json const& steps = ArrayAt(Require(document, "", "steps"), "steps");
    for (std::size_t i = 0; i < steps.size(); ++i)
        scenario.steps.push_back(StepAt(steps[i], Item("steps", i), scenario.record));
    scenario.named_objects = NamedObjects(scenario);
    return scenario;
}

/// nlohmann's message without its prefix: "line 4, column 2: syntax error while parsing ...".
std::string SyntaxMessage(nlohmann::json::parse_error const& error) {
    std::string message = error.what();
    std::string const marker = "parse error at ";
    std::size_t at = message.find(marker);
    return at == std::string::npos ? message : message.substr(at + marker.size());
}

}  // namespace

bool ParseScenario(std::string const& text, std::string const& file_name, Scenario& scenario,
                   std::string& error) {
    Json document;
    try {
        document = Json::parse(text);
    } catch (nlohmann::json::parse_error const& parse_error) {
        error = file_name + ": " + SyntaxMessage(parse_error);
        return false;
    } catch (nlohmann::json::exception const& unreadable) {
        // Valid syntax the reader still cannot hold, such as a number beyond a double's range.
        std::string message = unreadable.what();
        std::size_t const bracket = message.find("] ");
        error = file_name + ": " +
                (bracket == std::string::npos ? message : message.substr(bracket + 2));
        return false;
    }
    try {
        scenario = ScenarioAt(document);
    } catch (ScenarioError const& refused) {
        error =
            file_name + ": " + (refused.place.empty() ? "" : refused.place + ": ") + refused.what;
        return false;
    }
    return true;
}

}  // namespace vorn_cli
