// The three display mesh kinds, each described by a builder for the one mesh build transaction:
// the filler mesh (quadrilaterals), the face meshes and the range mesh (triangles).
#include <algorithm>

#include "labels.h"
#include "mesh_build.h"
#include "qx_thickness.h"
#include "qx_thickness_cae_internal.h"
#include "record_lookup.h"

namespace vorn_cae {
namespace {

// Face property that the thickness-analysis library expects switched off once a face's mesh is
// built.
constexpr int kFaceMeshProperty = 2;

// Display nodes of face and range meshes come from the node's entry for a face.
bool EntryNodeRecord(QX_THICKNESS_data_s* record, int node, unsigned int face_tag, bool range_node,
                     int label_base, NodeRecord& out) {
    // The lookup is keyed by node and face together, so a node on an edge between two faces is
    // resolved separately for each of them.
    QX_NODE_FACE_ENTRY_s* entry = NodeFaceEntry(record, node, face_tag);
    if (entry == nullptr) return false;
    // The caller gets the address of the tag inside the entry, not a copy. Face and range meshes
    // use separate slots, so building one does not overwrite the other's node tags.
    out.display_tag = range_node ? &entry->range_node_tag : &entry->face_node_tag;
    out.label = LabelSum(label_base, entry->label);
    out.position = record->node_points[node].xyz;
    return true;
}

// The analysis element at a position of an element index list, located once for all the steps
// of one element (its nodes, its label, its tag slot); null for an index outside `elements`.
struct ListedElement {
    // No list position is -1, so the first call of At always does the lookup instead of returning
    // the initial null.
    int position = -1;
    QX_ELEMENT_s* element = nullptr;

    // Only the last position is remembered, and a null outcome is remembered with it. The list and
    // the element table must therefore stay unchanged while a builder runs, since a repeated
    // position is not looked up again. With `element_count` 10, a listed index of 12 gives null.
    QX_ELEMENT_s* At(QX_THICKNESS_data_s* record, int const* list, int i) {
        if (i == position) return element;
        position = i;
        int const k = list != nullptr ? list[i] : -1;
        element = k >= 0 && k < record->element_count ? &record->elements[k] : nullptr;
        return element;
    }
};

struct FillerMeshBuilder {
    static constexpr SFOM_neutral_elm_types_t kType = SFOM_neutral_elm_quad4;
    static constexpr int kNodesPerElement = 4;
    static constexpr bool kHandlesEmphasis = true;
    static constexpr int kSourceLine = 598;

    QX_FILLER_data_s* filler;
    unsigned int owner_tag;
    unsigned int elem_label_base = 0;

    unsigned int* MeshTagSlot() { return &filler->mesh_tag; }
    void BeforeChecks() {}
    // MeshTagSlot dereferences `filler`, so it may be called only after this check has passed.
    // BuildFillerMesh relies on it too, passing its pointer on untested.
    bool InputsValid() const {
        return filler != nullptr && owner_tag != 0 && filler->node_count != 0 &&
               filler->elem_count != 0 && filler->nodes != nullptr && filler->elems != nullptr;
    }
    void BeforeOwner() {}
    unsigned int FallbackOwner() const { return owner_tag; }
    bool MakesMesh() const { return true; }
    void ReadLabelBases() { elem_label_base = filler->elem_label_base; }
    int ElementCount() const { return filler->elem_count; }
    bool Node(int i, int j, NodeRecord& out) const {
        int const index = filler->elems[i].nodes[j];
        // An index outside the filler nodes would read and write past the array.
        if (index < 0 || static_cast<unsigned int>(index) >= filler->node_count) return false;
        QX_FILLER_NODE_s& node = filler->nodes[index];
        // Filler nodes hold their own tag, so no face entry is involved, and a tag written through
        // this pointer lands directly in the filler data.
        out.display_tag = &node.tag;
        out.label = static_cast<int>(node.label);
        out.position = node.xyz;
        return true;
    }
    // Labels start one past the base: with a base of 100, element 0 gets 101. The sum is unsigned,
    // so a large base wraps instead of overflowing a signed integer.
    int ElementLabel(int i) const {
        return static_cast<int>(elem_label_base + static_cast<unsigned int>(i) + 1u);
    }
    void StoreElementTag(int i, unsigned int tag) { filler->elems[i].tag = tag; }
    void EndWhenNothingFailed() { QX_turn_mesh_display_onff(filler->mesh_tag, 0, 0); }
};

struct FaceMeshBuilder {
    static constexpr SFOM_neutral_elm_types_t kType = SFOM_neutral_elm_tri3;
    static constexpr int kNodesPerElement = 3;
    static constexpr bool kHandlesEmphasis = false;
    static constexpr int kSourceLine = 223;

    QX_THICKNESS_data_s* record;
    unsigned int face_tag;
    QX_FACE_MESH_INFO_s* info = nullptr;

    unsigned int* MeshTagSlot() { return &info->mesh_tag; }
    void BeforeChecks() {}
    // Not const, because it also resolves `info`, which MeshTagSlot, MakesMesh and the element
    // methods dereference. A face whose mesh tag is already set is refused, so a repeated build
    // keeps the existing mesh.
    bool InputsValid() {
        info = FindFaceInfo(record, face_tag);
        return info != nullptr && info->mesh_tag == 0;
    }
    void BeforeOwner() {}
    unsigned int FallbackOwner() const { return face_tag; }
    // A mapped face with no elements passes InputsValid, so the empty case is reported here
    // instead.
    bool MakesMesh() const { return info->elem_count > 0; }
    void ReadLabelBases() {}
    int ElementCount() const { return info->elem_count; }
    QX_ELEMENT_s* Element(int i) const { return listed.At(record, info->elems, i); }
    // Mutable so that the const methods can move the remembered position. Even const calls
    // therefore change the builder, and it must not be shared between threads.
    mutable ListedElement listed{};
    bool Node(int i, int j, NodeRecord& out) const {
        QX_ELEMENT_s const* element = Element(i);
        return element != nullptr &&
               EntryNodeRecord(record, element->nodes[j], face_tag, false, 0, out);
    }
    // Needs a position whose element exists; Node returns false for the others. The added 1 turns
    // id 0 into label 1.
    int ElementLabel(int i) const { return LabelSum(Element(i)->id, 1); }
    void StoreElementTag(int i, unsigned int tag) { Element(i)->face_elem_tag = tag; }
    void EndWhenNothingFailed() {
        QX_face_set_prop_on_off(record, 1, &info->face_tag, kFaceMeshProperty, 0);
    }
};

struct RangeMeshBuilder {
    static constexpr SFOM_neutral_elm_types_t kType = SFOM_neutral_elm_tri3;
    static constexpr int kNodesPerElement = 3;
    static constexpr bool kHandlesEmphasis = true;
    static constexpr int kSourceLine = 412;

    // The first six fields are filled by position in BuildRangeMesh, so their order must match
    // that initializer.
    QX_THICKNESS_data_s* record;
    unsigned int owner_tag;
    int count;
    int* elems;
    unsigned int* mesh_tag_slot;
    unsigned int* elem_tags;
    int node_label_base = 0;
    int elem_label_base = 0;

    unsigned int* MeshTagSlot() { return mesh_tag_slot; }
    // Clearing ahead of the checks means that rejected inputs leave 0 in the slot, not the tag of
    // an earlier mesh.
    void BeforeChecks() { *mesh_tag_slot = 0; }
    bool InputsValid() const { return count > 0 && elems != nullptr && elem_tags != nullptr; }
    void BeforeOwner() {
        record->range_count = count;
        // The driver passes the record's own list as `elems`. Copying it onto itself is skipped,
        // as std::copy does not allow a destination that starts inside its source.
        if (record->range_elements != nullptr && record->range_elements != elems) {
            std::copy(elems, elems + count, record->range_elements);
        }
    }
    unsigned int FallbackOwner() const { return owner_tag; }
    bool MakesMesh() const { return true; }
    void ReadLabelBases() {
        // Both bases are the analysis counts, which moves range labels past them: with 200
        // elements, id 4 becomes 200 + 4 + 1 = 205.
        node_label_base = record->node_count;
        elem_label_base = record->element_count;
    }
    int ElementCount() const { return count; }
    QX_ELEMENT_s* Element(int i) const { return listed.At(record, elems, i); }
    mutable ListedElement listed{};
    bool Node(int i, int j, NodeRecord& out) const {
        QX_ELEMENT_s const* element = Element(i);
        // A selection can span several faces, so each element's own face picks the node entry,
        // where the face mesh uses one fixed tag.
        return element != nullptr && EntryNodeRecord(record, element->nodes[j], element->face_tag,
                                                     true, node_label_base, out);
    }
    int ElementLabel(int i) const { return LabelSum(elem_label_base, Element(i)->id, 1); }
    // Indexed by place in the list, not by element id, so `elem_tags` needs room for `count`
    // entries and stays parallel to `elems`.
    void StoreElementTag(int i, unsigned int tag) { elem_tags[i] = tag; }
    void EndWhenNothingFailed() { QX_turn_mesh_display_onff(*mesh_tag_slot, 0, 0); }
};

}  // namespace

void BuildFillerMesh(QX_FILLER_data_s* filler, unsigned int owner_tag) {
    FillerMeshBuilder builder{filler, owner_tag};
    RunMeshBuild(builder);
}

void BuildFaceMesh(QX_THICKNESS_data_s* record, unsigned int face_tag) {
    if (record == nullptr) return;
    FaceMeshBuilder builder{record, face_tag};
    RunMeshBuild(builder);
}

void BuildRangeMesh(QX_THICKNESS_data_s* record, unsigned int owner_tag, int count, int* elems,
                    unsigned int* mesh_tag_slot, unsigned int* elem_tags) {
    // The slot has to be tested here because BeforeChecks writes through it before InputsValid can
    // reject anything.
    if (record == nullptr || mesh_tag_slot == nullptr) return;
    RangeMeshBuilder builder{record, owner_tag, count, elems, mesh_tag_slot, elem_tags};
    RunMeshBuild(builder);
}

}  // namespace vorn_cae
