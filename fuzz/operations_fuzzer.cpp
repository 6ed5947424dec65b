// The fuzz target over the four operations: the input bytes become a thickness record that keeps
// its callers' invariants, a host set-up, an optional injected fault and a short run of calls
// through the loaded plug-in's interface object and its exports. After the run the record must
// hold only tags of live objects and colour data its release takes back whole, and the release
// must leave no allocation outstanding; any exception that leaves the plug-in must be the
// injected one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/sandbox_host.h"
#include "loader/loaded_plugin.h"
#include "qx_thickness.h"
#include "thickness/thickness_stand_in.h"

namespace {

using vorn_sandbox::Kind;

// ---------------------------------------------------------------------------------------------
// Reading the input

/// Reads the input front to back, one decision at a time; past the end every read gives 0, so a
/// short input is a complete one and the all-zero input is the plain case of every decision.
class ByteReader {
public:
    ByteReader(std::uint8_t const* data, std::size_t size) : m_data(data), m_size(size) {}

    std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }

    bool Flag() { return (Byte() & 1) != 0; }

    std::uint32_t Word() {
        std::uint32_t word = 0;
        for (int i = 0; i < 4; ++i)
            word = (word << 8) | Byte();
        return word;
    }

    /// A number from 0 to `count` - 1 (0 when `count` is 0 or less).
    int Below(int count) {
        if (count <= 0) return 0;
        std::uint32_t const raw = count <= 256 ? Byte() : (std::uint32_t{Byte()} << 8) | Byte();
        return static_cast<int>(raw % static_cast<std::uint32_t>(count));
    }

    int Between(int low, int high) { return low + Below(high - low + 1); }

    /// A thickness or coordinate: small multiples of 1/8 mostly, the values the rules treat
    /// specially sometimes, and any bit pattern now and then.
    double Real() {
        static double const kSpecial[] = {0.0,  -0.0, 1e-10, 9.9e-11, 5e-11,     -1.0,
                                          -0.5, 2.5,  1e300, -1e300,  1.0 / 0.0, -1.0 / 0.0};
        std::uint8_t const kind = Byte();
        if (kind < 200) return static_cast<std::int8_t>(Byte()) / 8.0;
        if (kind < 250) return kSpecial[(kind - 200) % (sizeof kSpecial / sizeof kSpecial[0])];
        if (kind < 253) return std::numeric_limits<double>::quiet_NaN();
        std::uint64_t bits = (std::uint64_t{Word()} << 32) | Word();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    std::uint8_t const* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// ---------------------------------------------------------------------------------------------
// The loaded plug-in

vorn_sandbox::LoadedPlugin& ThePlugin() {
    static vorn_sandbox::LoadedPlugin& plugin = *new vorn_sandbox::LoadedPlugin();
    return plugin;
}

[[noreturn]] void Fail(char const* what, std::string const& detail = std::string()) {
    std::fprintf(stderr, "operations_fuzzer: %s%s%s\n", what, detail.empty() ? "" : ": ",
                 detail.c_str());
    std::abort();
}

void LoadPlugin() {
    vorn_sandbox::LoadedPlugin& plugin = ThePlugin();
    vorn_sandbox::Reset();
    std::string detail;
    if (plugin.Load(VORN_CAE_PLUGIN_PATH, detail) != vorn_sandbox::LoadFailure::None)
        Fail("cannot load the plug-in", detail);
    if (plugin.create_mesh == nullptr) Fail("the plug-in registered no interface object");
}

// ---------------------------------------------------------------------------------------------
// The host and the record

/// The objects of the database the record and the calls name.
struct World {
    unsigned int work_part = 0;
    unsigned int root_part = 0;
    unsigned int owner = 0;
    unsigned int rm_part = 0;
    std::vector<unsigned int> faces;
};

/// A fresh sandbox with its parts, switches and the objects the record names. The all-zero input
/// gives a work and a root part, no design in context and render meshes without peculiarities.
World ArrangeHost(ByteReader& in) {
    vorn_sandbox::Reset();
    World world;
    world.work_part = vorn_sandbox::AddObject(Kind::Part);
    world.root_part = vorn_sandbox::AddObject(Kind::Part);
    world.owner = vorn_sandbox::AddObject(Kind::Object);
    world.rm_part = vorn_sandbox::AddObject(Kind::Part);

    vorn_sandbox::HostConfig& config = vorn_sandbox::Config();
    std::uint8_t const parts = in.Byte();
    config.work_part = (parts & 1) ? 0 : world.work_part;
    config.root_part = (parts & 2) ? 0 : world.root_part;
    config.design_in_context = (parts & 4) != 0;
    vorn_sandbox::SetEmphasis((parts & 8) != 0);
    if (parts & 16) vorn_sandbox::SetRmPart(world.work_part, world.rm_part);
    if (parts & 32) vorn_sandbox::SetRmPart(world.root_part, world.rm_part);
    if (parts & 64) {
        for (double& offset : config.adjust_offset)
            offset = in.Real();
    }
    std::uint8_t const render = in.Byte();
    config.refuse_shrink_zero = (render & 1) != 0;
    config.mesh_factory_null = (render & 2) != 0;
    config.render_mesh = (render & 4) == 0;
    config.render_flag4 = (render & 8) != 0;
    config.render_aux_decor = (render & 16) != 0;

    int const face_count = in.Between(0, 6);
    for (int f = 0; f < face_count; ++f)
        world.faces.push_back(vorn_sandbox::AddObject(Kind::Face));
    return world;
}

vorn_sandbox::ResultDesc ReadResult(ByteReader& in) {
    vorn_sandbox::ResultDesc result;
    result.id = in.Below(4) == 3 ? -1 : 0;
    result.thickness = in.Real();
    return result;
}

unsigned int ReadFlags(ByteReader& in) {
    std::uint8_t const bits = in.Byte();
    unsigned int flags = 0;
    if (bits & 1) flags |= 0x200u;
    if (bits & 2) flags |= 0x400u;
    if (bits & 4) flags |= 0x200000u;
    if (bits & 8) flags |= in.Word();
    return flags;
}

/// A record over the world's faces that keeps its callers' invariants: node and element indices
/// in range, an entry for every node of an element on the element's face, face lists of valid
/// element indices. Counts, options, flags, labels and values are free.
vorn_sandbox::RecordDesc ReadRecord(ByteReader& in, World const& world) {
    vorn_sandbox::RecordDesc desc;
    static unsigned int const kCalcModes[] = {0u, 1u, 2u, 0xFFFFFFFFu};
    desc.calc_mode = kCalcModes[in.Below(4)];
    static int const kPlotActive[] = {1, 0, 2, -1};
    desc.plot_active = kPlotActive[in.Below(4)];
    desc.sign_enabled = in.Below(3);
    desc.sign_mode = in.Below(3);
    desc.node_count = in.Flag() ? static_cast<int>(in.Word()) : in.Below(1000);
    std::uint8_t const owner = in.Byte() % 4;
    if (owner == 0) desc.owner_tag = world.owner;
    if (owner == 2 && !world.faces.empty()) desc.owner_tag = world.faces[0];
    if (owner == 3) desc.owner_tag = 0xFFFFFF00u;  // names nothing

    int const face_count = static_cast<int>(world.faces.size());
    int const node_total = face_count == 0 ? 0 : in.Between(0, 300);
    for (int i = 0; i < node_total; ++i)
        desc.nodes.push_back({{1.0 * i, 0.5 * (i % 7), 0.25 * (i % 3)}});
    int const element_total = node_total == 0 ? 0 : in.Between(0, 300);

    std::map<std::pair<int, unsigned int>, int> entry_of;
    auto ensure_entry = [&](int node, unsigned int face) {
        if (entry_of.count({node, face})) return;
        vorn_sandbox::EntryDesc entry;
        entry.node = node;
        entry.face = face;
        entry.label = in.Flag() ? static_cast<int>(in.Word()) : node + 1;
        entry.flags = ReadFlags(in);
        entry.result = ReadResult(in);
        entry_of[{node, face}] = static_cast<int>(desc.entries.size());
        desc.entries.push_back(entry);
    };
    for (int k = 0; k < element_total; ++k) {
        vorn_sandbox::ElementDesc element;
        element.face = world.faces[static_cast<std::size_t>(in.Below(face_count))];
        for (int& node : element.nodes)
            node = in.Below(node_total);
        element.id = in.Below(8) == 7 ? static_cast<int>(in.Word()) : k;
        element.flags = ReadFlags(in);
        if (in.Below(4) != 0) element.result = ReadResult(in);
        for (int node : element.nodes)
            ensure_entry(node, element.face);
        desc.elements.push_back(element);
    }
    // Entries for faces that an element does not lie on, as nodes on a face edge have.
    int const extra_entries = node_total == 0 ? 0 : in.Below(8);
    for (int i = 0; i < extra_entries; ++i) {
        int const node = in.Below(node_total);
        ensure_entry(node, world.faces[static_cast<std::size_t>(in.Below(face_count))]);
    }

    // Per face its element list: the elements on it in order (left to the builder), reversed,
    // every other one, or none.
    std::map<unsigned int, std::vector<int>> on_face;
    for (int k = 0; k < element_total; ++k)
        on_face[desc.elements[static_cast<std::size_t>(k)].face].push_back(k);
    std::uint8_t const unmapped = in.Byte();
    for (int f = 0; f < face_count; ++f) {
        unsigned int const face = world.faces[static_cast<std::size_t>(f)];
        if (unmapped & (1u << f)) desc.unmapped_faces.push_back(face);
        std::vector<int> const& mine = on_face[face];
        switch (in.Below(4)) {
            case 1:
                desc.face_elements[face] = std::vector<int>(mine.rbegin(), mine.rend());
                break;
            case 2: {
                std::vector<int> every_other;
                for (std::size_t i = 0; i < mine.size(); i += 2)
                    every_other.push_back(mine[i]);
                desc.face_elements[face] = every_other;
                break;
            }
            case 3:
                desc.face_elements[face] = {};
                break;
            default:
                break;
        }
    }

    // The face table: the faces of the elements (the builder's default), or every face, those
    // without elements too.
    if (in.Below(4) == 3) desc.faces = world.faces;

    // The element count sizes the range lists for good, so it stays as the record says; the plot
    // total is free.
    if (in.Below(8) == 7) desc.element_count = in.Between(-2, element_total);
    switch (in.Below(4)) {
        case 1:
            desc.plot_element_total = 0;
            break;
        case 2:
            desc.plot_element_total = in.Between(-3, element_total + 3);
            break;
        default:
            break;
    }

    if (in.Flag()) {
        vorn_sandbox::FillerDesc filler;
        filler.elem_label_base = in.Flag() ? in.Word() : in.Below(100);
        int const filler_nodes = in.Between(0, 100);
        for (int i = 0; i < filler_nodes; ++i) {
            vorn_sandbox::FillerNodeDesc node;
            node.label = static_cast<unsigned int>(i) + 1;
            node.xyz[0] = 1.0 * i;
            node.xyz[1] = in.Real();
            filler.nodes.push_back(node);
        }
        int const filler_elements = filler_nodes == 0 ? 0 : in.Between(0, 100);
        for (int i = 0; i < filler_elements; ++i) {
            vorn_sandbox::FillerElementDesc element;
            for (int& node : element.nodes)
                node = in.Below(filler_nodes);
            element.thickness = in.Real();
            filler.elements.push_back(element);
        }
        desc.filler = filler;
    }
    return desc;
}

// ---------------------------------------------------------------------------------------------
// The calls

/// The range driver's arguments, within the caller's limits: the face list holds the count it
/// is given (or is null), both range lists hold `ranges` entries (or are null).
void CallRange(ByteReader& in, World const& world, QX_THICKNESS_data_s* record,
               vorn_sandbox::Route route) {
    std::vector<unsigned int> faces;
    int const listed = in.Between(0, 6);
    for (int i = 0; i < listed; ++i) {
        std::uint8_t const pick = in.Byte();
        if (pick < 224 && !world.faces.empty())
            faces.push_back(world.faces[pick % world.faces.size()]);
        else
            faces.push_back(pick == 255 ? in.Word() : pick);
    }
    bool const null_faces = in.Below(8) == 7;
    int const face_count = in.Below(8) == 7 ? -in.Below(3) : listed;
    static int const kModes[] = {0, 1, 1, -7};
    int const mode = kModes[in.Below(4)];
    double const lower = in.Flag() ? in.Real() : -1e9;
    double const upper = in.Flag() ? in.Real() : 1e9;
    int const ranges = in.Between(-1, 13);
    std::vector<double> range_min(static_cast<std::size_t>(ranges > 0 ? ranges : 0));
    std::vector<double> range_max(range_min.size());
    for (std::size_t k = 0; k < range_min.size(); ++k) {
        range_min[k] = in.Real();
        range_max[k] = in.Real();
    }
    bool const null_min = in.Below(16) == 15;
    bool const null_max = in.Below(16) == 15;
    int const start = in.Below(16) == 15 ? static_cast<int>(in.Word()) : in.Between(-2, 14);

    vorn_sandbox::RangeCall call;
    call.face_count = face_count;
    call.faces = null_faces || faces.empty() ? nullptr : faces.data();
    call.mode = mode;
    call.lower = lower;
    call.upper = upper;
    call.ranges = ranges;
    call.range_min = null_min || range_min.empty() ? nullptr : range_min.data();
    call.range_max = null_max || range_max.empty() ? nullptr : range_max.data();
    call.start = start;
    ThePlugin().Call(vorn_sandbox::Operation::Range, route, record, call);
}

/// Changes what the thickness library would change between calls: a result, flags, the options.
void ChangeRecord(ByteReader& in, QX_THICKNESS_data_s* record) {
    switch (in.Below(4)) {
        case 0: {
            int const count = vorn_sandbox::EntryCount(record);
            if (count == 0) break;
            QX_NODE_FACE_ENTRY_s* entry = vorn_sandbox::EntryAt(record, in.Below(count));
            entry->result->thickness = in.Real();
            if (in.Flag()) entry->result->id = entry->result->id == -1 ? 0 : -1;
            break;
        }
        case 1: {
            int const count = vorn_sandbox::EntryCount(record);
            if (count == 0) break;
            vorn_sandbox::EntryAt(record, in.Below(count))->flags = ReadFlags(in);
            break;
        }
        case 2:
            record->sign_enabled = in.Below(3);
            record->sign_mode = in.Below(3);
            record->calc_mode = in.Flag() ? 0u : in.Word();
            break;
        default:
            record->plot_active = in.Flag() ? 1 : in.Between(-1, 2);
            break;
    }
}

/// Runs one call; an exception that leaves the plug-in is acceptable only as the injected fault.
void RunStep(ByteReader& in, World const& world, QX_THICKNESS_data_s* record) {
    std::uint8_t const step = in.Byte();
    vorn_sandbox::Route const route =
        (step & 8) == 0 ? vorn_sandbox::Route::Interface : vorn_sandbox::Route::Export;
    vorn_sandbox::LoadedPlugin const& plugin = ThePlugin();
    bool const armed_before = !vorn_sandbox::FaultFired();
    try {
        switch ((step & 7) % 5) {
            case 0:
                // The filler mesh has no interface operation: its export on either route.
                if (plugin.Call(vorn_sandbox::Operation::Filler, route, record) != 0)
                    Fail("the filler mesh driver returned non-zero");
                break;
            case 1:
                CallRange(in, world, record, route);
                break;
            case 2:
                plugin.Call(vorn_sandbox::Operation::Setup, route, record);
                break;
            case 3:
                plugin.Call(vorn_sandbox::Operation::Update, route, record);
                break;
            default:
                ChangeRecord(in, record);
                break;
        }
    } catch (std::exception const& caught) {
        bool const injected = armed_before && vorn_sandbox::FaultFired() &&
                              std::strcmp(caught.what(), vorn_sandbox::InjectedFaultMessage()) == 0;
        if (!injected) Fail("an exception left the plug-in", caught.what());
    }
}

// ---------------------------------------------------------------------------------------------
// What the record must look like afterwards

void CheckTag(unsigned int tag, Kind kind, char const* where, int index = -1) {
    if (tag == 0) return;
    std::optional<vorn_sandbox::ObjectView> view = vorn_sandbox::View(tag);
    std::string const place = std::string(where) + (index >= 0 ? " " + std::to_string(index) : "");
    if (!view) Fail("the record holds the tag of no live object", place);
    if (view->kind != kind) Fail("the record holds a tag of the wrong kind", place);
}

void CheckColourData(ZD_SF_mesh_elem_node_result_s const& result, int slots, char const* name) {
    if (result.elem_count > (slots > 0 ? slots : 0))
        Fail("colour data describe more elements than they have slots", name);
    if (slots <= 0) return;
    if (!result.elem_tags || !result.elem_labels || !result.node_counts || !result.node_tags ||
        !result.node_labels || !result.values) {
        Fail("colour data have slots but not all their arrays", name);
    }
    for (int i = 0; i < slots; ++i) {
        if (!result.node_tags[i] || !result.node_labels[i] || !result.values[i])
            Fail("a slot of the colour data lacks its arrays", name);
    }
}

void CheckRecord(QX_THICKNESS_data_s* record) {
    CheckTag(record->range_mesh_tag, Kind::Mesh, "range_mesh_tag");
    CheckTag(record->filler.mesh_tag, Kind::Mesh, "filler.mesh_tag");
    for (int f = 0; record->faces != nullptr && f < record->face_count; ++f) {
        QX_FACE_MESH_INFO_s const* info = vorn_sandbox::FaceInfo(record, record->faces[f].face_tag);
        if (info != nullptr) CheckTag(info->mesh_tag, Kind::Mesh, "mesh_tag of face", f);
    }
    int const elements = static_cast<int>(record->element_count);
    for (int k = 0; k < elements; ++k) {
        CheckTag(record->elements[k].face_elem_tag, Kind::Element, "face_elem_tag", k);
        if (record->range_elem_tags != nullptr)
            CheckTag(record->range_elem_tags[k], Kind::Element, "range_elem_tags", k);
    }
    for (int i = 0; i < vorn_sandbox::EntryCount(record); ++i) {
        QX_NODE_FACE_ENTRY_s const* entry = vorn_sandbox::EntryAt(record, i);
        CheckTag(entry->face_node_tag, Kind::Node, "face_node_tag of entry", i);
        CheckTag(entry->range_node_tag, Kind::Node, "range_node_tag of entry", i);
    }
    QX_FILLER_data_s const& filler = record->filler;
    for (unsigned int i = 0; filler.nodes != nullptr && i < filler.node_count; ++i)
        CheckTag(filler.nodes[i].tag, Kind::Node, "filler node", static_cast<int>(i));
    for (int i = 0; filler.elems != nullptr && i < filler.elem_count; ++i)
        CheckTag(filler.elems[i].tag, Kind::Element, "filler element", i);
    if ((record->range_elements == nullptr) != (record->range_elem_tags == nullptr))
        Fail("one range list without the other");
    CheckColourData(record->plot_result, record->plot_capacity, "plot_result");
    CheckColourData(record->filler_result, record->filler_result.elem_count, "filler_result");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LoadPlugin();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    ByteReader in(data, size);
    World const world = ArrangeHost(in);
    vorn_sandbox::RecordDesc const desc = ReadRecord(in, world);
    // The same check as the scenario reader's: what the builder can lay out as a record.
    if (std::optional<vorn_sandbox::LayoutFault> fault = vorn_sandbox::FindLayoutFault(desc))
        Fail("the input reader described no record", fault->place + ": " + fault->what);
    QX_THICKNESS_data_s* record = vorn_sandbox::BuildRecord(desc);

    if (in.Below(4) == 3) {
        // Any call of either stand-in library may be the one that throws.
        long long const calls = in.Below(4096);
        vorn_sandbox::FailAtCall(
            calls, in.Flag() ? vorn_sandbox::FaultKind::Host : vorn_sandbox::FaultKind::Std);
    }
    int const steps = 1 + in.Below(8);
    for (int s = 0; s < steps; ++s)
        RunStep(in, world, record);

    vorn_sandbox::ClearFault();
    CheckRecord(record);
    vorn_sandbox::ReleaseRecord(record);
    vorn_sandbox::MemoryAccount const memory = vorn_sandbox::Memory();
    if (memory.outstanding != 0)
        Fail("allocations outstanding after the release", std::to_string(memory.outstanding));
    return 0;
}
