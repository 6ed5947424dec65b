// The display objects the plug-in makes: meshes, nodes, elements, render meshes and colour
// decorations, with their factories and members, and the attribute checks and change log of every
// database object.
#include <cstring>

#include "host/host_internal.h"

using vorn_sandbox::DecorObject;
using vorn_sandbox::DecorSlot;
using vorn_sandbox::ElemObject;
using vorn_sandbox::g_host;
using vorn_sandbox::g_instrumented;
using vorn_sandbox::HeaderOf;
using vorn_sandbox::Instrument;
using vorn_sandbox::Int;
using vorn_sandbox::MeshObject;
using vorn_sandbox::NodeObject;
using vorn_sandbox::ObjectHeader;
using vorn_sandbox::RenderObject;
using vorn_sandbox::Sort;
using vorn_sandbox::TagOf;
using vorn_sandbox::TraceArgs;

namespace vorn_sandbox {

namespace {

std::size_t HashOf(unsigned int key, int shift) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift);
}

}  // namespace

void DecorObject::BuildIndex(unsigned int lowest, unsigned int highest) {
    by_tag.clear();
    hashed.clear();
    if (highest == 0) return;
    std::size_t span = std::size_t{highest} - lowest + 1;
    if (span <= 4 * slots.size() + 64) {
        index_base = lowest;
        by_tag.assign(span, -1);
        for (std::size_t i = slots.size(); i-- > 0;) {  // backwards: the first entry wins
            if (slots[i].elem != 0) by_tag[slots[i].elem - lowest] = static_cast<int>(i);
        }
        return;
    }
    int bits = 4;
    while ((std::size_t{1} << bits) < 2 * slots.size())
        ++bits;
    hash_shift = 64 - bits;
    hashed.assign(std::size_t{1} << bits, {0u, -1});
    std::size_t mask = hashed.size() - 1;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        unsigned int key = slots[i].elem;
        if (key == 0) continue;
        std::size_t at = HashOf(key, hash_shift);
        while (hashed[at].first != 0 && hashed[at].first != key)
            at = (at + 1) & mask;
        if (hashed[at].first == 0) hashed[at] = {key, static_cast<int>(i)};
    }
}

DecorSlot const* DecorObject::Find(unsigned int elem) const {
    if (!by_tag.empty()) {
        if (elem < index_base) return nullptr;
        std::size_t at = elem - index_base;
        if (at >= by_tag.size() || by_tag[at] < 0) return nullptr;
        return &slots[static_cast<std::size_t>(by_tag[at])];
    }
    if (hashed.empty() || elem == 0) return nullptr;
    std::size_t mask = hashed.size() - 1;
    for (std::size_t at = HashOf(elem, hash_shift); hashed[at].first != 0; at = (at + 1) & mask) {
        if (hashed[at].first == elem) return &slots[static_cast<std::size_t>(hashed[at].second)];
    }
    return nullptr;
}

std::size_t DecorObject::Bytes() const {
    return slots.size() * sizeof(DecorSlot) + node_tags.size() * sizeof(unsigned int) +
           values.size() * sizeof(double) + by_tag.size() * sizeof(int) +
           hashed.size() * sizeof(hashed[0]);
}

}  // namespace vorn_sandbox

namespace {

/// The tag of the owner handed to a factory. A build hands every factory the same owner, while
/// the tags asked for in between (of each new node and element) keep `TagOf`'s own memory busy,
/// so the owner has a memory of its own; it is checked against the database on every use.
unsigned int OwnerTag(KRV::OM::Object const* owner) {
    static KRV::OM::Object const* last_owner = nullptr;
    static unsigned int last_owner_tag = 0;
    if (owner != nullptr && owner == last_owner &&
        vorn_sandbox::LiveObject(last_owner_tag) == owner)
        return last_owner_tag;
    unsigned int const tag = TagOf(owner);
    last_owner = owner;
    last_owner_tag = tag;
    return tag;
}

/// A header for an object made now on `owner`.
inline ObjectHeader MadeHeader(Sort sort, KRV::OM::Object const* owner) {
    ObjectHeader header;
    header.sort = sort;
    header.owner = OwnerTag(owner);
    header.part = vorn_sandbox::CurrentPart();
    return header;
}

unsigned int ElemTag(KRV::CaeFem::TransElem const* element) {
    return element ? HeaderOf(element)->tag : 0;
}

/// Enters a new object under the next tag. The plug-in asks a new mesh, node or element for its
/// tag straight away, so the tag is also left where `TagOf` looks first.
inline unsigned int RegisterNew(KRV::OM::Object* object) {
    unsigned int const tag = vorn_sandbox::Register(object);
    vorn_sandbox::Database& db = g_host.db;
    db.last_asked = object;
    db.last_asked_tag = tag;
    return tag;
}

DecorObject* MakeDecor(ObjectHeader const& header, double scale) {
    auto& db = g_host.db;
    DecorObject* decor =
        db.decors.Make(header, db.ranges, [&](DecorObject& made) { made.scale = scale; });
    RegisterNew(decor);
    return decor;
}

/// Copies `count` entries; the usual three or four without a call.
template <class T>
void CopySmall(T const* from, int count, T* to) {
    if (count == 3) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        return;
    }
    if (count > 0) std::memcpy(to, from, static_cast<std::size_t>(count) * sizeof(T));
}

/// Copies `count` entries from `from`, or writes `count` zeros when there is none.
template <class T>
void CopyOrZero(T const* from, int count, T* to) {
    if (from) return CopySmall(from, count, to);
    std::fill(to, to + count, T{});
}

/// How many nodes slot `i` of a new decoration holds; none when the counts are missing.
inline int NodesOfSlot(int const* nodes_per_element, std::size_t i) {
    return nodes_per_element && nodes_per_element[i] > 0 ? nodes_per_element[i] : 0;
}

/// The value slot of node `node` of `element` in `decor`, or null.
double* FindValue(DecorObject const& decor, KRV::CaeFem::TransElem const* element, int node) {
    DecorSlot const* slot = decor.Find(ElemTag(element));
    if (!slot || node < 0 || node >= slot->count) return nullptr;
    return const_cast<double*>(decor.values.data()) + slot->first + node;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Every database object

namespace KRV {
namespace OM {

Object::~Object() = default;

bool Object::CheckShortAttributeValue(AttributeId const& id, short value) const {
    if (g_instrumented)
        Instrument("Object::CheckShortAttributeValue", [=] {
            return TraceArgs{{"value", Int(value)}};
        });
    AttributeId const& shrink = CaeFem::RendMesh::shrink_percentAttId;
    if (id.class_id != shrink.class_id || id.attribute != shrink.attribute) return true;
    if (value == 0 && g_host.config.refuse_shrink_zero) return false;
    return value >= 0 && value <= 100;
}

void Object::ThrowAttributeOutOfRange() const {
    if (g_instrumented) Instrument("Object::ThrowAttributeOutOfRange");
    throw Error::Exception("attribute out of range");
}

int OM__log(Object* object) {
    if (g_instrumented) Instrument("OM__log");
    if (object && g_host.db.ranges.Contains(object) && HeaderOf(object)->sort == Sort::RenderMesh)
        ++static_cast<RenderObject*>(object)->log_count;
    return 0;
}

}  // namespace OM
}  // namespace KRV

// ---------------------------------------------------------------------------------------------
// Meshes, nodes, elements and render meshes

namespace KRV {
namespace CaeFem {

OM::AttributeId const RendMesh::shrink_percentAttId = {4201, 2};

void RendMesh::SetColor(int color_index) {
    if (g_instrumented)
        Instrument("RendMesh::SetColor", [=] { return TraceArgs{{"color", Int(color_index)}}; });
    static_cast<RenderObject*>(this)->color = color_index;
}

CaeFemDisp::ColorByElNodeDecor* RendMesh::GetDecor() const {
    if (g_instrumented) Instrument("RendMesh::GetDecor");
    return static_cast<RenderObject const*>(this)->decor;
}

CaeFemDisp::ColorByElNodeDecor* RendMesh::GetAuxDecor() const {
    if (g_instrumented) Instrument("RendMesh::GetAuxDecor");
    return static_cast<RenderObject const*>(this)->aux_decor;
}

void RendMesh::SetDecor(CaeFemDisp::ColorByElNodeDecor* decor) {
    if (g_instrumented)
        Instrument("SetDecor", [=] {
            return TraceArgs{{"decor", Int(decor ? HeaderOf(decor)->tag : 0)}};
        });
    static_cast<RenderObject*>(this)->decor = decor;
}

void RendMesh::SetShadeMode(int mode) {
    if (g_instrumented)
        Instrument("RendMesh::SetShadeMode", [=] { return TraceArgs{{"mode", Int(mode)}}; });
    static_cast<RenderObject*>(this)->shade_mode = mode;
}

void RendMesh::SetEdgeDisplay(int on) {
    if (g_instrumented)
        Instrument("RendMesh::SetEdgeDisplay", [=] { return TraceArgs{{"on", Int(on)}}; });
    static_cast<RenderObject*>(this)->edge_display = on;
}

void TransMesh::AddElements(int count, TransElem** elements) {
    if (g_instrumented)
        Instrument("TransMesh::AddElements", [=] { return TraceArgs{{"count", Int(count)}}; });
    if (!elements) return;
    auto& list = static_cast<MeshObject*>(this)->elements;
    for (int i = 0; i < count; ++i) {
        if (elements[i]) list.push_back(HeaderOf(elements[i])->tag);
    }
}

RendMesh* TransMesh::GetRendMesh() const {
    if (g_instrumented) Instrument("TransMesh::GetRendMesh");
    return static_cast<MeshObject const*>(this)->render;
}

TransMesh* TransMeshFactory::object(OM::Object* owner, SFOM_neutral_elm_types_t type,
                                    SFOM_neutral_elm_types_t /*display_type*/) {
    if (g_instrumented)
        Instrument("TransMeshFactory::object", [=] {
            return TraceArgs{{"owner", Int(TagOf(owner))}, {"type", Int(type)}};
        });
    vorn_sandbox::HostConfig const& config = g_host.config;
    if (config.mesh_factory_null) return nullptr;
    auto& db = g_host.db;
    ObjectHeader header = MadeHeader(Sort::Mesh, owner);
    MeshObject* mesh = db.meshes.Make(
        header, db.ranges, [&](MeshObject& made) { made.type = static_cast<int>(type); });
    RegisterNew(mesh);
    if (!config.render_mesh) return mesh;

    ObjectHeader render_header = header;
    render_header.sort = Sort::RenderMesh;
    mesh->render = db.renders.Make(render_header, db.ranges, [&](RenderObject& made) {
        if (config.render_flag4) made.om_flags |= 4;
    });
    if (config.render_aux_decor)
        mesh->render->aux_decor = MakeDecor(MadeHeader(Sort::Decoration, owner), 1.0);
    return mesh;
}

TransNode* TransNodeFactory::object(OM::Object* owner, int label, double* xyz) {
    if (g_instrumented)
        Instrument("TransNodeFactory::object", [=] {
            std::vector<double> point;
            if (xyz) point.assign(xyz, xyz + 3);
            return TraceArgs{{"owner", Int(TagOf(owner))}, {"label", Int(label)}, {"xyz", point}};
        });
    auto& db = g_host.db;
    NodeObject* node =
        db.nodes.Make(MadeHeader(Sort::Node, owner), db.ranges, [&](NodeObject& made) {
            made.label = label;
            if (xyz) std::memcpy(made.xyz, xyz, sizeof made.xyz);
        });
    RegisterNew(node);
    return node;
}

TransElem* TransElemFactory::object(OM::Object* owner, int label, SFOM_neutral_elm_types_t type,
                                    int node_count, TransNode** nodes) {
    int count = nodes && node_count > 0 ? node_count : 0;
    if (g_instrumented)
        Instrument("TransElemFactory::object", [=] {
            std::vector<std::int64_t> tags;
            for (int i = 0; i < count; ++i)
                tags.push_back(nodes[i] ? HeaderOf(nodes[i])->tag : 0);
            return TraceArgs{{"owner", Int(TagOf(owner))},
                             {"label", Int(label)},
                             {"type", Int(type)},
                             {"nodes", tags}};
        });
    auto& db = g_host.db;
    std::size_t const first = db.elem_node_tags.size();
    unsigned int* const tags = db.elem_node_tags.Append(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        tags[i] = nodes[i] ? HeaderOf(nodes[i])->tag : 0;
    ElemObject* elem =
        db.elems.Make(MadeHeader(Sort::Element, owner), db.ranges, [&](ElemObject& made) {
            made.label = label;
            made.type = static_cast<int>(type);
            made.first_node = first;
            made.node_count = count;
        });
    RegisterNew(elem);
    return elem;
}

}  // namespace CaeFem

// ---------------------------------------------------------------------------------------------
// Colour decorations

}  // namespace KRV

namespace {

// GetValue and SetValue run three and one and a half times per triangle in a colour update.
// Their common case, instrumentation off and the decoration indexed by a table by tag, is done
// inline without a call; everything else (instrumentation, the hashed index) takes a path of its
// own, reached through pointers the compiler cannot see through so that it is not folded back
// into the common case, which then saves no registers.

/// The value slot of node `node` of `element`, for a decoration indexed by a table by tag.
inline double* TabledValue(DecorObject const& decor, KRV::CaeFem::TransElem const* element,
                           int node) {
    unsigned int const elem = ElemTag(element);
    std::size_t const at = std::size_t{elem} - decor.index_base;
    if (elem < decor.index_base || at >= decor.by_tag.size()) return nullptr;
    int const slot_index = decor.by_tag[at];
    if (slot_index < 0) return nullptr;
    DecorSlot const& slot = decor.slots[static_cast<std::size_t>(slot_index)];
    if (node < 0 || node >= slot.count) return nullptr;
    return const_cast<double*>(decor.values.data()) + slot.first + node;
}

double HeldValue(double const* value, bool* found) {
    if (found) *found = value != nullptr;
    return value ? *value : 0.0;
}

double GetValueOtherwise(KRV::CaeFemDisp::ColorByElNodeDecor const* decor,
                         KRV::CaeFem::TransElem const* element, int node, bool* found) {
    if (g_instrumented)
        Instrument("ColorByElNodeDecor::GetValue", [decor, element, node] {
            return TraceArgs{{"decor", Int(HeaderOf(decor)->tag)},
                             {"elem", Int(ElemTag(element))},
                             {"node", Int(node)}};
        });
    return HeldValue(FindValue(static_cast<DecorObject const&>(*decor), element, node), found);
}

void SetValueOtherwise(KRV::CaeFemDisp::ColorByElNodeDecor* decor,
                       KRV::CaeFem::TransElem const* element, int node, double value) {
    if (g_instrumented)
        Instrument("SetValue", [decor, element, node, value] {
            return TraceArgs{{"decor", Int(HeaderOf(decor)->tag)},
                             {"elem", Int(ElemTag(element))},
                             {"node", Int(node)},
                             {"value", value}};
        });
    double* held = FindValue(static_cast<DecorObject const&>(*decor), element, node);
    if (held) *held = value;
}

double (*volatile const g_get_value_otherwise)(KRV::CaeFemDisp::ColorByElNodeDecor const*,
                                               KRV::CaeFem::TransElem const*, int,
                                               bool*) = &GetValueOtherwise;
void (*volatile const g_set_value_otherwise)(KRV::CaeFemDisp::ColorByElNodeDecor*,
                                             KRV::CaeFem::TransElem const*, int,
                                             double) = &SetValueOtherwise;

}  // namespace

namespace KRV {
namespace CaeFemDisp {

double ColorByElNodeDecor::GetValue(CaeFem::TransElem const* element, int node, bool* found) const {
    auto const& decor = static_cast<DecorObject const&>(*this);
    if (g_instrumented || decor.by_tag.empty())
        return g_get_value_otherwise(this, element, node, found);
    return HeldValue(TabledValue(decor, element, node), found);
}

void ColorByElNodeDecor::SetValue(CaeFem::TransElem const* element, int node, double value) {
    auto const& decor = static_cast<DecorObject const&>(*this);
    if (g_instrumented || decor.by_tag.empty())
        return g_set_value_otherwise(this, element, node, value);
    double* held = TabledValue(decor, element, node);
    if (held) *held = value;
}

ColorByElNodeDecor* ColorByElNodeDecorFactory::Object(OM::Object* owner, int count,
                                                      unsigned int* element_tags,
                                                      int* nodes_per_element,
                                                      unsigned int** node_tags, double** values,
                                                      double scale) {
    if (g_instrumented)
        Instrument("ColorByElNodeDecorFactory::Object", [=] {
            return TraceArgs{{"owner", Int(TagOf(owner))}, {"count", Int(count)}, {"scale", scale}};
        });
    DecorObject* decor = MakeDecor(MadeHeader(Sort::Decoration, owner), scale);
    std::size_t const slots = count > 0 ? static_cast<std::size_t>(count) : 0;
    std::size_t total = 0;
    for (std::size_t i = 0; i < slots; ++i)
        total += static_cast<std::size_t>(NodesOfSlot(nodes_per_element, i));
    // The lists are sized once and every slot is copied in the same pass that lays it out and
    // finds the range of element tags the index spans; a slot without arrays gets zeros.
    decor->slots.Make(slots);
    decor->node_tags.Make(total);
    decor->values.Make(total);
    unsigned int* const tags_to = decor->node_tags.data();
    double* const values_to = decor->values.data();
    // No element object has tag 0, so no lookup can reach a slot of tag 0.
    unsigned int lowest = ~0u;
    unsigned int highest = 0;
    unsigned int first = 0;
    for (std::size_t i = 0; i < slots; ++i) {
        int const nodes = NodesOfSlot(nodes_per_element, i);
        unsigned int const elem = element_tags ? element_tags[i] : 0;
        decor->slots[i] = DecorSlot{elem, first, nodes};
        if (elem != 0) {
            lowest = std::min(lowest, elem);
            highest = std::max(highest, elem);
        }
        CopyOrZero(node_tags ? node_tags[i] : nullptr, nodes, tags_to + first);
        CopyOrZero(values ? values[i] : nullptr, nodes, values_to + first);
        first += static_cast<unsigned int>(nodes);
    }
    decor->BuildIndex(lowest, highest);
    return decor;
}

}  // namespace CaeFemDisp
}  // namespace KRV
