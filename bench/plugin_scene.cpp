// The benchmark scene: a fresh sandbox, the records described from the benchmark part, and the
// thickness offsets of the update benchmarks.
#include "plugin_scene.h"

#include "host/sandbox_host.h"
#include "qx_thickness_cae.h"

namespace vorn_bench {

namespace {

using vorn_sandbox::Kind;
using vorn_sandbox::RecordDesc;

// The result id given to elements and entries. The value rule in same_work_rule.h takes -1 as
// invalid, so with 1 the thickness given is the one used.
constexpr int kValidResult = 1;

// Elements and entries keep the part's order, so an index into the part is also an index into the
// record; the checks and the offsets depend on that. `tags` must hold a tag for every face of the
// part.
RecordDesc DescribeFaces(StructuredPart const& part, SandboxTags const& tags) {
    RecordDesc desc;
    desc.owner_tag = tags.owner;
    desc.node_count = part.Nodes();
    desc.nodes.resize(static_cast<std::size_t>(part.Nodes()));
    for (std::size_t n = 0; n < desc.nodes.size(); ++n) {
        // Coordinates lie flat, three per node: node 2 has those at 6, 7 and 8.
        for (int i = 0; i < 3; ++i)
            desc.nodes[n].xyz[i] = part.xyz[3 * n + static_cast<std::size_t>(i)];
    }
    desc.elements.resize(static_cast<std::size_t>(part.Triangles()));
    for (std::size_t t = 0; t < desc.elements.size(); ++t) {
        vorn_sandbox::ElementDesc& element = desc.elements[t];
        element.id = static_cast<int>(t);
        element.face = tags.faces[static_cast<std::size_t>(part.tri_face[t])];
        for (std::size_t j = 0; j < 3; ++j)
            element.nodes[j] = part.tri_nodes[3 * t + j];
        element.result = vorn_sandbox::ResultDesc{kValidResult, part.elem_values[t]};
    }
    desc.entries.resize(static_cast<std::size_t>(part.Entries()));
    for (std::size_t e = 0; e < desc.entries.size(); ++e) {
        vorn_sandbox::EntryDesc& entry = desc.entries[e];
        entry.node = part.entry_node[e];
        entry.face = tags.faces[static_cast<std::size_t>(part.entry_face[e])];
        // Labels count from 1 and follow the node, so entries of one node on different faces share
        // a label.
        entry.label = entry.node + 1;
        entry.result = vorn_sandbox::ResultDesc{kValidResult, part.entry_values[e]};
    }
    return desc;
}

// The part's quadrilaterals: the two triangles of each cell are (a, b, c) and (a, c, d).
RecordDesc DescribeFiller(StructuredPart const& part, SandboxTags const& tags) {
    RecordDesc desc;
    desc.owner_tag = tags.owner;
    vorn_sandbox::FillerDesc filler;
    filler.elem_label_base = 0;
    filler.nodes.resize(static_cast<std::size_t>(part.Nodes()));
    for (std::size_t n = 0; n < filler.nodes.size(); ++n) {
        filler.nodes[n].label = static_cast<unsigned int>(n + 1);
        for (std::size_t i = 0; i < 3; ++i)
            filler.nodes[n].xyz[i] = part.xyz[3 * n + i];
    }
    std::size_t const quads = static_cast<std::size_t>(part.Triangles()) / 2;
    filler.elements.resize(quads);
    for (std::size_t q = 0; q < quads; ++q) {
        // Six node indices per cell, in the order a, b, c, a, c, d. The corners are therefore at
        // 0, 1, 2 and 5; those at 3 and 4 repeat a and c. Cell 2 starts at index 12.
        int const* tri = &part.tri_nodes[6 * q];
        vorn_sandbox::FillerElementDesc& quad = filler.elements[q];
        quad.nodes[0] = tri[0];
        quad.nodes[1] = tri[1];
        quad.nodes[2] = tri[2];
        quad.nodes[3] = tri[5];
        quad.thickness = part.elem_values[2 * q];
    }
    desc.filler = std::move(filler);
    return desc;
}

}  // namespace

// The order of the AddObject calls is part of the contract: the stored descriptions carry these
// tags and are used again after every later reset.
SandboxTags FreshSandbox(int faces) {
    vorn_sandbox::Reset();
    SandboxTags tags;
    tags.part = vorn_sandbox::AddObject(Kind::Part);
    vorn_sandbox::Config().work_part = tags.part;
    vorn_sandbox::Config().root_part = tags.part;
    tags.owner = vorn_sandbox::AddObject(Kind::Object);
    for (int f = 0; f < faces; ++f)
        tags.faces.push_back(vorn_sandbox::AddObject(Kind::Face));
    return tags;
}

std::size_t HostBytes() {
    return vorn_sandbox::ObjectBytes() + vorn_sandbox::Memory().outstanding_bytes;
}

// The reference stays good until another size is asked for. The last scene is kept until the
// process ends.
Scene& Scene::For(int triangles) {
    static Scene* current = nullptr;
    if (current == nullptr || current->Triangles() != triangles) {
        // The old scene goes first, so its record is released before the new constructor empties
        // the sandbox. The pointer is cleared in between, so a constructor that throws leaves no
        // dangling scene behind.
        delete current;
        current = nullptr;
        current = new Scene(triangles);
    }
    return *current;
}

// Makes only descriptions; m_record stays null until a record is asked for. The tags must exist
// before the descriptions that embed them.
Scene::Scene(int triangles) : m_part(MakeStructuredPart(triangles)) {
    m_tags = FreshSandbox(m_part.faces);
    m_faces_desc = DescribeFaces(m_part, m_tags);
    m_filler_desc = DescribeFiller(m_part, m_tags);
    m_changed.resize(static_cast<std::size_t>(m_part.Entries()));
    for (std::size_t e = 0; e < m_changed.size(); ++e)
        m_changed[e] = EntryInChangedHalf(static_cast<int>(e)) ? 1 : 0;
}

Scene::~Scene() {
    Release();
}

// The thickness pointers lead into the record, so they are dropped along with it. The first
// request for a record comes through here with m_record still null.
void Scene::Release() {
    vorn_sandbox::ReleaseRecord(m_record);
    m_record = nullptr;
    m_thickness.clear();
    m_set_up = false;
}

// Keeps a pointer to each entry's thickness, so that an update writes straight through without
// looking entries up. Every entry must have a result.
void Scene::Adopt(QX_THICKNESS_data_s* record) {
    m_record = record;
    m_thickness.clear();
    int const entries = vorn_sandbox::EntryCount(record);
    m_thickness.reserve(static_cast<std::size_t>(entries));
    for (int e = 0; e < entries; ++e)
        m_thickness.push_back(&vorn_sandbox::EntryAt(record, e)->result->thickness);
}

QX_THICKNESS_data_s* Scene::FreshRecord() {
    // Releases the old record while the sandbox it was built in still stands, and clears m_set_up.
    Release();
    // The tags of a fresh sandbox are the ones the descriptions were made with.
    FreshSandbox(m_part.faces);
    Adopt(vorn_sandbox::BuildRecord(m_faces_desc));
    return m_record;
}

QX_THICKNESS_data_s* Scene::SetUpRecord() {
    // SetEntryOffsets does not clear this flag, so whoever moves thicknesses or adds objects must
    // call MarkChanged, or the altered record is handed out here as set up.
    if (m_set_up) return m_record;
    QX_setup_color_plot_data(FreshRecord());
    m_set_up = true;
    return m_record;
}

void Scene::ResetHost() {
    FreshSandbox(m_part.faces);
    // The record lives on but its tags name nothing now, so the next SetUpRecord has to build
    // afresh.
    m_set_up = false;
}

QX_THICKNESS_data_s* Scene::FreshFillerRecord() {
    // Also clears m_set_up, so a later SetUpRecord cannot take the filler record for a plotted
    // one.
    Release();
    FreshSandbox(m_part.faces);
    Adopt(vorn_sandbox::BuildRecord(m_filler_desc));
    return m_record;
}

void Scene::RefreshFiller() {
    FreshSandbox(m_part.faces);
    QX_FILLER_data_s& filler = m_record->filler;
    // A fresh sandbox gives out the same tags again, so a tag kept from the last run could name a
    // new, unrelated object. Needs the record of FreshFillerRecord in place.
    filler.mesh_tag = 0;
    for (unsigned int n = 0; n < filler.node_count; ++n)
        filler.nodes[n].tag = 0;
    for (int q = 0; q < filler.elem_count; ++q)
        filler.elems[q].tag = 0;
}

void Scene::SetEntryOffsets(EntryOffsets const& offsets) {
    std::vector<double> const& base = m_part.entry_values;
    // Starts from the base value, not the current one, so repeated updates do not add up: base 2.0
    // with offset 0.5 gives 2.5 each time.
    for (std::size_t e = 0; e < m_thickness.size(); ++e)
        *m_thickness[e] = base[e] + (m_changed[e] != 0 ? offsets.changed : offsets.unchanged);
}

void RangeQuery::Run(QX_THICKNESS_data_s* record) {
    // All twelve slots are passed; those before the last three stay 0.0.
    QX_create_range_mesh_driver(record, static_cast<int>(faces.size()), faces.data(), 1, kLower,
                                kUpper, kRanges, range_min, range_max, kStart);
}

}  // namespace vorn_bench
