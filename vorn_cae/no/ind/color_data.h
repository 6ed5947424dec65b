// The colour data of a display mesh (an element-node result record): its allocation and release,
// the slot of one analysis element, and the colour decoration made from it.
#pragma once

#include "element_node_rule.h"
#include "krv_caefem.h"
#include "qx_thickness.h"

namespace vorn_cae {

/// Allocates `slots` element slots of `nodes` nodes each with `SM_calloc`, in this order:
/// `elem_tags`, `elem_labels`, `node_counts` (every entry set to `nodes`), `node_tags`,
/// `node_labels`, `values`, then per slot its node tags, node labels and values. `mesh_tag` and
/// `elem_count` are left as they are. Nothing is allocated for negative counts. An allocation that
/// throws part-way releases what was allocated and leaves `result` as it was.
void AllocateColorData(ZD_SF_mesh_elem_node_result_s& result, int slots, int nodes);

/// Releases `slots` slots through the thickness-analysis library and leaves the array pointers
/// null.
void ReleaseColorData(int slots, ZD_SF_mesh_elem_node_result_s& result);

/// A decoration made from the first `elem_count` slots of `result` on `owner` (scale 1.0).
KRV::CaeFemDisp::ColorByElNodeDecor* MakeDecoration(KRV::OM::Object* owner,
                                                    ZD_SF_mesh_elem_node_result_s& result);

/// Hands `decor` to the render mesh of the mesh `mesh_tag`; a missing mesh or render mesh leaves
/// it attached to nothing.
void AttachDecoration(unsigned int mesh_tag, KRV::CaeFemDisp::ColorByElNodeDecor* decor);

/// What a fill of `plot_result` reads of the record and writes into, read once when the fill
/// starts: none of the lookups of a fill changes it.
struct ColorFill {
    QX_THICKNESS_data_s* record = nullptr;
    QX_ELEMENT_s const* elements = nullptr;
    int element_count = 0;
    ZD_SF_mesh_elem_node_result_s slots{};
    SignOptions options;
};

/// Starts a fill of `record->plot_result`.
ColorFill StartColorFill(QX_THICKNESS_data_s* record);

/// Writes the face variant of every listed element `elements[elems[i]]` into slot i: its
/// `face_elem_tag`, the label `elems[i]` + 1, 3 nodes, and per node with an entry for `face_tag`
/// its `face_node_tag`, its label and its value (`FaceNodeValues`); a node without an entry keeps
/// what its slots held. An index outside `elements` leaves its slot as it was.
void FillFaceSlots(ColorFill const& fill, int const* elems, int count, unsigned int face_tag);

/// Writes the range variant of every listed element `elements[elems[i]]` into slot i:
/// `elem_tags[i]`, the label `elem_label_base` + `elems[i]` + 1, 3 nodes, and per node with an
/// entry for the element's own face its `range_node_tag`, `node_label_base` + its label and its
/// value (`RangeNodeValues`). An index outside `elements` leaves its slot as it was.
void FillRangeSlots(ColorFill const& fill, int const* elems, unsigned int const* elem_tags,
                    int count, int node_label_base, int elem_label_base);

}  // namespace vorn_cae
