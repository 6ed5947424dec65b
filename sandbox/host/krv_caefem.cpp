// The host's finite-element display-object library: meshes, nodes, elements, render meshes and
// colour decorations, with their factories and members.
#include <cstring>

#include "host/host_internal.h"
#include "host/trace_names.h"

using vorn_sandbox::Db;
using vorn_sandbox::DecorObject;
using vorn_sandbox::DecorSlot;
using vorn_sandbox::ElemObject;
using vorn_sandbox::g_instrumented;
using vorn_sandbox::HeaderOf;
using vorn_sandbox::Instrument;
using vorn_sandbox::Int;
using vorn_sandbox::MeshObject;
using vorn_sandbox::NodeObject;
using vorn_sandbox::Now;
using vorn_sandbox::ObjectHeader;
using vorn_sandbox::RenderObject;
using vorn_sandbox::Sort;
using vorn_sandbox::TagOf;
using vorn_sandbox::TraceArgs;
namespace trace_name = vorn_sandbox::trace_name;

namespace {

/// A header for an object made now on `owner`.
inline ObjectHeader MadeHeader(Sort sort, KRV::OM::Object const* owner) {
    // The tag stays 0 here; Register fills it in once the object exists, and a render mesh keeps
    // the 0.
    ObjectHeader header;
    header.sort = sort;
    // Owners have their own remembered entry because Register overwrites `last_asked` with every
    // new object. A build that keeps passing one owner thus avoids the pool search; an unknown or
    // null owner gives 0.
    header.owner = TagOf(owner, Db().last_owner);
    header.part = vorn_sandbox::CurrentPart();
    return header;
}

// Reads the header straight from the memory before the element, without the range check TagOf can
// fall back on, so the pointer must come from the element factory or be null.
unsigned int ElemTag(KRV::CaeFem::TransElem const* element) {
    return element ? HeaderOf(element)->tag : 0;
}

// Makes a registered decoration that has no slots yet. The decoration factory fills it afterwards,
// while the auxiliary decoration of a mesh stays without slots.
DecorObject* MakeDecor(ObjectHeader const& header, double scale) {
    auto& db = Db();
    DecorObject* decor =
        db.decors.Make(header, db.ranges, [&](DecorObject& made) { made.scale = scale; });
    vorn_sandbox::Register(decor);
    return decor;
}

/// How many nodes slot `i` of a new decoration holds; none when the counts are missing.
int NodesOfSlot(int const* nodes_per_element, std::size_t i) {
    // Negative counts also become 0. The decoration factory uses this both for sizing and for
    // filling, so the two passes agree.
    return nodes_per_element && nodes_per_element[i] > 0 ? nodes_per_element[i] : 0;
}

/// Appends `count` entries of `from` to `to`, or `count` zeros when there is none.
template <class T>
void AppendOrZero(T const* from, int count, std::vector<T>& to) {
    // A missing source still takes up its room, which keeps the node tag and value lists equally
    // long and lets one slot position serve both.
    for (int k = 0; k < count; ++k)
        to.push_back(from ? from[k] : T{});
}

/// The value slot of node `node` of `element` in `decor`, or null.
inline double* FindValue(DecorObject const& decor, KRV::CaeFem::TransElem const* element,
                         int node) {
    // The slot's start plus the node index gives the position. With slots of 3 and 4 nodes, the
    // second starts at 3, so its node 2 is `values[5]`; node 4 is out of range and gives null.
    DecorSlot const* slot = decor.Find(ElemTag(element));
    if (!slot || node < 0 || node >= slot->count) return nullptr;
    // The cast lets the const GetValue and the writing SetValue share one lookup.
    return const_cast<double*>(decor.values.data()) + slot->first + node;
}

TraceArgs DecorValueArgs(KRV::CaeFemDisp::ColorByElNodeDecor const* decor,
                         KRV::CaeFem::TransElem const* element, int node) {
    return TraceArgs{
        {"decor", Int(HeaderOf(decor)->tag)}, {"elem", Int(ElemTag(element))}, {"node", Int(node)}};
}

// A missing value reads as 0.0, the same as a stored zero, so callers that care must pass `found`;
// it may be null.
double HeldValue(double const* value, bool* found) {
    if (found) *found = value != nullptr;
    return value ? *value : 0.0;
}

// GetValue and SetValue run four and a half times per triangle in a colour update. Their
// instrumented forms are reached through pointers the compiler cannot see through, so that they
// are not folded back into the plain forms, which then need no stack frame: a twentieth of the
// update's time.
double GetValueInstrumented(KRV::CaeFemDisp::ColorByElNodeDecor const* decor,
                            KRV::CaeFem::TransElem const* element, int node, bool* found) {
    // An armed fault is thrown before the lookup, so `*found` then keeps whatever the caller had
    // in it.
    Instrument(trace_name::kDecorGetValue, [=] { return DecorValueArgs(decor, element, node); });
    return HeldValue(FindValue(static_cast<DecorObject const&>(*decor), element, node), found);
}

void SetValueInstrumented(KRV::CaeFemDisp::ColorByElNodeDecor* decor,
                          KRV::CaeFem::TransElem const* element, int node, double value) {
    Instrument(trace_name::kDecorSetValue, [=] {
        TraceArgs args = DecorValueArgs(decor, element, node);
        args.emplace_back("value", value);
        return args;
    });
    double* held = FindValue(static_cast<DecorObject const&>(*decor), element, node);
    // An element or node the decoration does not hold is ignored without an error; no slot is
    // added for it.
    if (held) *held = value;
}

// Being volatile, the pointer is read afresh at each call, so the compiler may not assume its
// target although it is const.
double (*volatile const g_get_value_instrumented)(KRV::CaeFemDisp::ColorByElNodeDecor const*,
                                                  KRV::CaeFem::TransElem const*, int,
                                                  bool*) = &GetValueInstrumented;
void (*volatile const g_set_value_instrumented)(KRV::CaeFemDisp::ColorByElNodeDecor*,
                                                KRV::CaeFem::TransElem const*, int,
                                                double) = &SetValueInstrumented;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Meshes, nodes, elements and render meshes

namespace KRV {
namespace CaeFem {

OM::AttributeId const RendMesh::shrink_percentAttId = {4201, 2};

void RendMesh::SetColor(int color_index) {
    if (g_instrumented)
        Instrument(trace_name::kRendMeshSetColor, [=] {
            return TraceArgs{{"color", Int(color_index)}};
        });
    // The downcast relies on every render mesh coming from the pool of RenderObject. The index is
    // stored as given, without a range check.
    static_cast<RenderObject*>(this)->color = color_index;
}

// Null until SetDecor has been called, since the mesh factory attaches only the auxiliary
// decoration.
CaeFemDisp::ColorByElNodeDecor* RendMesh::GetDecor() const {
    if (g_instrumented) Instrument(trace_name::kRendMeshGetDecor);
    return static_cast<RenderObject const*>(this)->decor;
}

CaeFemDisp::ColorByElNodeDecor* RendMesh::GetAuxDecor() const {
    if (g_instrumented) Instrument(trace_name::kRendMeshGetAuxDecor);
    return static_cast<RenderObject const*>(this)->aux_decor;
}

void RendMesh::SetDecor(CaeFemDisp::ColorByElNodeDecor* decor) {
    if (g_instrumented)
        Instrument(trace_name::kRendMeshSetDecor, [=] {
            return TraceArgs{{"decor", Int(decor ? HeaderOf(decor)->tag : 0)}};
        });
    // Stores just the pointer; the decoration stays owned by its pool, and null detaches the
    // current one.
    static_cast<RenderObject*>(this)->decor = decor;
}

void RendMesh::SetShadeMode(int mode) {
    if (g_instrumented)
        Instrument(trace_name::kRendMeshSetShadeMode, [=] {
            return TraceArgs{{"mode", Int(mode)}};
        });
    static_cast<RenderObject*>(this)->shade_mode = mode;
}

void RendMesh::SetEdgeDisplay(int on) {
    if (g_instrumented)
        Instrument(trace_name::kRendMeshSetEdgeDisplay, [=] { return TraceArgs{{"on", Int(on)}}; });
    static_cast<RenderObject*>(this)->edge_display = on;
}

// Keeps tags rather than pointers. Null entries are skipped, so elements tagged 7, null, 9 add 7
// and 9, and an element passed twice is listed twice. The trace shows the count as passed, not the
// number added.
void TransMesh::AddElements(int count, TransElem** elements) {
    if (g_instrumented)
        Instrument(trace_name::kTransMeshAddElements, [=] {
            return TraceArgs{{"count", Int(count)}};
        });
    if (!elements) return;
    auto& list = static_cast<MeshObject*>(this)->elements;
    for (int i = 0; i < count; ++i) {
        if (elements[i]) list.push_back(HeaderOf(elements[i])->tag);
    }
}

// Null when the configuration had render meshes switched off at the time the mesh was made.
RendMesh* TransMesh::GetRendMesh() const {
    if (g_instrumented) Instrument(trace_name::kTransMeshGetRendMesh);
    return static_cast<MeshObject const*>(this)->render;
}

TransMesh* TransMeshFactory::object(OM::Object* owner, SFOM_neutral_elm_types_t type,
                                    SFOM_neutral_elm_types_t /*display_type*/) {
    if (g_instrumented)
        Instrument(trace_name::kTransMeshFactory, [=] {
            return TraceArgs{{"owner", Int(TagOf(owner))}, {"type", Int(type)}};
        });
    vorn_sandbox::HostConfig const& config = Now().config;
    // Checked after the instrumentation, so a call configured to return null is still traced and
    // can still meet an armed fault.
    if (config.mesh_factory_null) return nullptr;
    auto& db = Db();
    ObjectHeader header = MadeHeader(Sort::Mesh, owner);
    MeshObject* mesh = db.meshes.Make(
        header, db.ranges, [&](MeshObject& made) { made.type = static_cast<int>(type); });
    // Registered before any auxiliary decoration, so the mesh takes the lower tag: if the next tag
    // is 10, the mesh gets 10 and the decoration 11.
    vorn_sandbox::Register(mesh);
    if (!config.render_mesh) return mesh;

    // The render mesh shares the mesh's owner and part but is never registered, so it takes no tag
    // and can be reached only through its mesh.
    ObjectHeader render_header = header;
    render_header.sort = Sort::RenderMesh;
    mesh->render = db.renders.Make(render_header, db.ranges, [&](RenderObject& made) {
        if (config.render_flag4) made.om_flags |= 4;
    });
    if (config.render_aux_decor)
        mesh->render->aux_decor = MakeDecor(MadeHeader(Sort::Decoration, owner), 1.0);
    return mesh;
}

// Copies three coordinates, so `xyz` must point to at least three doubles. With null the node
// stays at the origin and the trace shows an empty point.
TransNode* TransNodeFactory::object(OM::Object* owner, int label, double* xyz) {
    if (g_instrumented)
        Instrument(trace_name::kTransNodeFactory, [=] {
            std::vector<double> point;
            if (xyz) point.assign(xyz, xyz + 3);
            return TraceArgs{{"owner", Int(TagOf(owner))}, {"label", Int(label)}, {"xyz", point}};
        });
    auto& db = Db();
    NodeObject* node =
        db.nodes.Make(MadeHeader(Sort::Node, owner), db.ranges, [&](NodeObject& made) {
            made.label = label;
            if (xyz) std::memcpy(made.xyz, xyz, sizeof made.xyz);
        });
    vorn_sandbox::Register(node);
    return node;
}

TransElem* TransElemFactory::object(OM::Object* owner, int label, SFOM_neutral_elm_types_t type,
                                    int node_count, TransNode** nodes) {
    // A null array or a count below 1 makes an element without nodes, and both loops below can
    // then index `nodes` freely.
    int const count = nodes && node_count > 0 ? node_count : 0;
    if (g_instrumented)
        Instrument(trace_name::kTransElemFactory, [=] {
            std::vector<std::int64_t> tags;
            for (int i = 0; i < count; ++i)
                tags.push_back(vorn_sandbox::NodeTag(nodes[i]));
            return TraceArgs{{"owner", Int(TagOf(owner))},
                             {"label", Int(label)},
                             {"type", Int(type)},
                             {"nodes", tags}};
        });
    auto& db = Db();
    // Taken before the tags are appended, so it marks this element's first one. With 8 tags
    // already in the list, a four-node element gets 8 and owns positions 8 to 11. A position stays
    // valid when the list grows and moves its storage, where a pointer would not.
    std::size_t const first = db.elem_node_tags.size();
    // A null node is entered as tag 0 instead of being skipped, so later nodes keep their place in
    // the element.
    for (int i = 0; i < count; ++i)
        db.elem_node_tags.push_back(vorn_sandbox::NodeTag(nodes[i]));
    ElemObject* elem =
        db.elems.Make(MadeHeader(Sort::Element, owner), db.ranges, [&](ElemObject& made) {
            made.label = label;
            made.type = static_cast<int>(type);
            made.first_node = first;
            made.node_count = count;
        });
    vorn_sandbox::Register(elem);
    return elem;
}

}  // namespace CaeFem

// ---------------------------------------------------------------------------------------------
// Colour decorations

namespace CaeFemDisp {

double ColorByElNodeDecor::GetValue(CaeFem::TransElem const* element, int node, bool* found) const {
    // The instrumented form does the whole job, lookup included, so nothing may follow it here or
    // the value would be looked up twice.
    if (g_instrumented) return g_get_value_instrumented(this, element, node, found);
    return HeldValue(FindValue(static_cast<DecorObject const&>(*this), element, node), found);
}

void ColorByElNodeDecor::SetValue(CaeFem::TransElem const* element, int node, double value) {
    if (g_instrumented) return g_set_value_instrumented(this, element, node, value);
    double* held = FindValue(static_cast<DecorObject const&>(*this), element, node);
    if (held) *held = value;
}

// Copies all the input arrays into the decoration, so the caller keeps ownership of them. Missing
// arrays are tolerated: no counts means empty slots, and no node tags or values means zeros.
ColorByElNodeDecor* ColorByElNodeDecorFactory::Object(OM::Object* owner, int count,
                                                      unsigned int* element_tags,
                                                      int* nodes_per_element,
                                                      unsigned int** node_tags, double** values,
                                                      double scale) {
    if (g_instrumented)
        Instrument(trace_name::kDecorFactory, [=] {
            return TraceArgs{{"owner", Int(TagOf(owner))}, {"count", Int(count)}, {"scale", scale}};
        });
    DecorObject* decor = MakeDecor(MadeHeader(Sort::Decoration, owner), scale);
    std::size_t const slots = count > 0 ? static_cast<std::size_t>(count) : 0;
    // The first pass only adds up the node counts, so that the lists below are sized once and do
    // not regrow while being filled.
    std::size_t total = 0;
    for (std::size_t i = 0; i < slots; ++i)
        total += static_cast<std::size_t>(NodesOfSlot(nodes_per_element, i));
    decor->slots.reserve(slots);
    decor->node_tags.reserve(total);
    decor->values.reserve(total);
    // No element object has tag 0, so no lookup can reach a slot of tag 0.
    unsigned int lowest = ~0u;
    // Stays 0 if no slot has a nonzero element tag, which is how BuildIndex learns that there is
    // nothing to index.
    unsigned int highest = 0;
    for (std::size_t i = 0; i < slots; ++i) {
        int const nodes = NodesOfSlot(nodes_per_element, i);
        unsigned int const elem = element_tags ? element_tags[i] : 0;
        // The start must be read before this slot's values are appended. Counts 3, 0 and 4 give
        // starts 0, 3 and 3, with 7 values in total. A slot is added even for tag 0 or no nodes,
        // so slot `i` matches input entry `i`.
        decor->slots.push_back(
            DecorSlot{elem, static_cast<unsigned int>(decor->values.size()), nodes});
        // Tag 0 is left out of the range, as it would pull `lowest` down to 0 and widen the span
        // of tags the index has to consider.
        if (elem != 0) {
            lowest = std::min(lowest, elem);
            highest = std::max(highest, elem);
        }
        AppendOrZero(node_tags ? node_tags[i] : nullptr, nodes, decor->node_tags);
        AppendOrZero(values ? values[i] : nullptr, nodes, decor->values);
    }
    // Runs last because the index refers to slots by position and needs the final tag range;
    // lookups depend on it.
    decor->BuildIndex(lowest, highest);
    return decor;
}

}  // namespace CaeFemDisp
}  // namespace KRV
