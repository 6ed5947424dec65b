// What the face and range mesh builders share: triangles made from listed analysis elements,
// whose display nodes come from the nodes' entries for a face.
#pragma once

#include "labels.h"
#include "mesh_build.h"
#include "qx_thickness.h"
#include "record_lookup.h"

namespace vorn_cae {

/// The triangle part of a builder for `RunMeshBuild`. A kind derived from it sets `list` (element
/// indices into `record->elements`) before the first element and says where its tags go.
/// Defaults: the entries of each element's own face, no label bases.
struct TriangleMeshBuilder : MeshBuilderDefaults {
    static constexpr SFOM_neutral_elm_types_t kType = SFOM_neutral_elm_tri3;
    static constexpr int kNodesPerElement = 3;

    QX_THICKNESS_data_s* record = nullptr;
    int const* list = nullptr;
    /// Whether the display nodes come from the entries of each element's own face, or else from
    /// those of `entry_face`.
    bool entries_of_own_face = true;
    unsigned int entry_face = 0;
    /// The entry member that keeps the display node of this kind of mesh.
    unsigned int QX_NODE_FACE_ENTRY_s::*display_tag = nullptr;
    int node_label_base = 0;
    int elem_label_base = 0;

    /// The listed element at position `i`, or null for an index outside `elements`. Located once
    /// for all the steps of one element (its nodes, its label, its tag slot).
    QX_ELEMENT_s* Element(int i) const {
        if (i == located_position_) return located_;
        located_position_ = i;
        int const k = list != nullptr ? list[i] : -1;
        located_ = k >= 0 && k < record->element_count ? &record->elements[k] : nullptr;
        return located_;
    }

    /// The display node of node `j` of element `i`: from the node's entry for the face; false
    /// when the element or the entry is missing.
    bool Node(int i, int j, NodeRecord& out) const {
        QX_ELEMENT_s const* element = Element(i);
        if (element == nullptr) return false;
        int const node = element->nodes[j];
        unsigned int const face = entries_of_own_face ? element->face_tag : entry_face;
        QX_NODE_FACE_ENTRY_s* entry = NodeFaceEntry(record, node, face);
        if (entry == nullptr) return false;
        out.display_tag = &(entry->*display_tag);
        out.label = LabelSum(node_label_base, entry->label);
        out.position = record->node_points[node].xyz;
        return true;
    }

    int ElementLabel(int i) const { return LabelSum(elem_label_base, Element(i)->id, 1); }

private:
    mutable int located_position_ = -1;
    mutable QX_ELEMENT_s* located_ = nullptr;
};

}  // namespace vorn_cae
