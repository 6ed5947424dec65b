// The colour data: allocation in the order the host's release expects, release through the
// thickness-analysis library, the slot of one element, and the colour decoration made from it.
#include "color_data.h"

#include "krv_system.h"
#include "labels.h"
#include "prefetch.h"
#include "qx_thickness.h"
#include "record_lookup.h"

namespace vorn_cae {
namespace {

template <class T>
T* Calloc(long long count) {
    return static_cast<T*>(SM_calloc(static_cast<unsigned long long>(count), sizeof(T)));
}

// Points the record at no arrays; what it pointed at is released or not its own.
void ForgetArrays(ZD_SF_mesh_elem_node_result_s& result) {
    result.elem_tags = nullptr;
    result.elem_labels = nullptr;
    result.node_counts = nullptr;
    result.node_tags = nullptr;
    result.node_labels = nullptr;
    result.values = nullptr;
}

// How many positions ahead the range fill asks for a listed element.
constexpr int kElementsAhead = 8;

// What tells the two variants' slots apart besides their values and node tags.
struct SlotIdentity {
    unsigned int entry_face;
    unsigned int elem_tag;
    int elem_label;
    int node_label_base;
};

using NodeRule = NodeValues (*)(QX_ELEMENT_s const&, NodeEntries const&, SignOptions const&);

// The library is asked for each node's entry twice, once for the values and the marking, then
// again as each node's slots are written: that is the order of calls the thickness-analysis
// library is used to, and both answers are the same entry.
template <NodeRule kRule, unsigned int QX_NODE_FACE_ENTRY_s::*kNodeTag>
void WriteSlot(ColorFill const& fill, QX_ELEMENT_s const& element, int slot,
               SlotIdentity const& identity) {
    ZD_SF_mesh_elem_node_result_s const& slots = fill.slots;
    int const nodes[3] = {element.nodes[0], element.nodes[1], element.nodes[2]};
    slots.elem_tags[slot] = identity.elem_tag;
    slots.elem_labels[slot] = identity.elem_label;
    slots.node_counts[slot] = 3;

    NodeEntries entries;
    for (int j = 0; j < 3; ++j) {
        entries[j] = NodeFaceEntry(fill.record, nodes[j], identity.entry_face);
    }
    NodeValues const values = kRule(element, entries, fill.options);

    unsigned int* const node_tags = slots.node_tags[slot];
    int* const node_labels = slots.node_labels[slot];
    double* const node_values = slots.values[slot];
    for (int j = 0; j < 3; ++j) {
        QX_NODE_FACE_ENTRY_s const* entry =
            NodeFaceEntry(fill.record, nodes[j], identity.entry_face);
        // A node without an entry keeps whatever its slots held.
        if (entry == nullptr) continue;
        node_tags[j] = entry->*kNodeTag;
        node_labels[j] = LabelSum(identity.node_label_base, entry->label);
        node_values[j] = values[j];
    }
}

}  // namespace

void AllocateColorData(ZD_SF_mesh_elem_node_result_s& result, int slots, int nodes) {
    if (slots < 0 || nodes < 0) return;
    // Built aside and committed whole, so that an allocation failing part-way leaves the record
    // as it was and nothing behind.
    ZD_SF_mesh_elem_node_result_s fresh = result;
    ForgetArrays(fresh);
    try {
        fresh.elem_tags = Calloc<unsigned int>(slots);
        fresh.elem_labels = Calloc<int>(slots);
        fresh.node_counts = Calloc<int>(slots);
        for (int i = 0; i < slots; ++i) {
            fresh.node_counts[i] = nodes;
        }
        fresh.node_tags = Calloc<unsigned int*>(slots);
        fresh.node_labels = Calloc<int*>(slots);
        fresh.values = Calloc<double*>(slots);
        for (int i = 0; i < slots; ++i) {
            fresh.node_tags[i] = Calloc<unsigned int>(nodes);
            fresh.node_labels[i] = Calloc<int>(nodes);
            fresh.values[i] = Calloc<double>(nodes);
        }
    } catch (...) {
        // The pointer arrays are zero-filled, so slots not reached release as null.
        QX_free_fringe_plot_thickness_data(slots, &fresh);
        throw;
    }
    result = fresh;
}

void ReleaseColorData(int slots, ZD_SF_mesh_elem_node_result_s& result) {
    QX_free_fringe_plot_thickness_data(slots, &result);
    // Nothing released may be reached again through the record, whatever the release left.
    ForgetArrays(result);
}

KRV::CaeFemDisp::ColorByElNodeDecor* MakeDecoration(KRV::OM::Object* owner,
                                                    ZD_SF_mesh_elem_node_result_s& result) {
    return KRV::CaeFemDisp::ColorByElNodeDecorFactory::Object(owner, result.elem_count,
                                                              result.elem_tags, result.node_counts,
                                                              result.node_tags, result.values, 1.0);
}

ColorFill StartColorFill(QX_THICKNESS_data_s* record) {
    ColorFill fill;
    fill.record = record;
    fill.elements = record->elements;
    fill.element_count = record->element_count;
    fill.slots = record->plot_result;
    fill.options = SignOptionsOf(*record);
    return fill;
}

void FillFaceSlots(ColorFill const& fill, int const* elems, int count, unsigned int face_tag) {
    for (int i = 0; i < count; ++i) {
        int const k = elems[i];
        if (k < 0 || k >= fill.element_count) continue;
        QX_ELEMENT_s const& element = fill.elements[k];
        WriteSlot<FaceNodeValues, &QX_NODE_FACE_ENTRY_s::face_node_tag>(
            fill, element, i, SlotIdentity{face_tag, element.face_elem_tag, k + 1, 0});
    }
}

void FillRangeSlots(ColorFill const& fill, int const* elems, unsigned int const* elem_tags,
                    int count, int node_label_base, int elem_label_base) {
    for (int i = 0; i < count; ++i) {
        // A listed element lies anywhere in the element table; asking for the one a few positions
        // ahead hides that cache miss behind this element's work (about 15 % of the range mesh's
        // time at 1,000,000 triangles).
        if (i + kElementsAhead < count) {
            int const ahead = elems[i + kElementsAhead];
            if (ahead >= 0 && ahead < fill.element_count) PrefetchForRead(&fill.elements[ahead]);
        }
        int const k = elems[i];
        if (k < 0 || k >= fill.element_count) continue;
        QX_ELEMENT_s const& element = fill.elements[k];
        WriteSlot<RangeNodeValues, &QX_NODE_FACE_ENTRY_s::range_node_tag>(
            fill, element, i,
            SlotIdentity{element.face_tag, elem_tags[i], LabelSum(elem_label_base, k, 1),
                         node_label_base});
    }
}

void AttachDecoration(unsigned int mesh_tag, KRV::CaeFemDisp::ColorByElNodeDecor* decor) {
    auto* mesh = static_cast<KRV::CaeFem::TransMesh*>(TAG_ask_pointer_of_tag(mesh_tag));
    if (mesh == nullptr) return;
    KRV::CaeFem::RendMesh* rend_mesh = mesh->GetRendMesh();
    if (rend_mesh == nullptr) return;
    rend_mesh->SetDecor(decor);
}

}  // namespace vorn_cae
