// The plug-in's internal steps, behind the four exports: the result record helpers, the three mesh
// builds, the element-node value rule and the colour steps. Tests reach them through the
// vorn_cae_core library; the host reaches only the exports.
#pragma once

#include "krv_caefem.h"
#include "qx_thickness.h"

namespace vorn_cae {

// ---------------------------------------------------------------------------------------------
// Element-node result record

/// Allocates `slots` element slots of `nodes` nodes each with `SM_calloc`, in this order:
/// `elem_tags`, `elem_labels`, `node_counts` (every entry set to `nodes`), `node_tags`,
/// `node_labels`, `values`, then per slot its node tags, node labels and values. `mesh_tag` and
/// `elem_count` are left as they are. Nothing is allocated for negative counts. An allocation that
/// throws part-way releases what was allocated and leaves `result` as it was.
void AllocateElemNodeResult(ZD_SF_mesh_elem_node_result_s& result, int slots, int nodes);

/// Releases `slots` slots through the thickness-analysis library and leaves the array pointers
/// null.
void ReleaseElemNodeResult(int slots, ZD_SF_mesh_elem_node_result_s& result);

/// A decoration made from the first `elem_count` slots of `result` on `owner` (scale 1.0).
KRV::CaeFemDisp::ColorByElNodeDecor* MakeDecoration(KRV::OM::Object* owner,
                                                    ZD_SF_mesh_elem_node_result_s& result);

/// Hands `decor` to the render mesh of the mesh `mesh_tag`; a missing mesh or render mesh leaves
/// it attached to nothing.
void AttachDecoration(unsigned int mesh_tag, KRV::CaeFemDisp::ColorByElNodeDecor* decor);

// ---------------------------------------------------------------------------------------------
// Mesh builds (one transaction, three kinds)

/// Builds the quadrilateral filler mesh of `filler` under the current part's rm part, or under
/// `owner_tag` when it has none; ends by hiding it. The tag goes into `filler->mesh_tag`.
void BuildFillerMesh(QX_FILLER_data_s* filler, unsigned int owner_tag);

/// Builds the triangle mesh of one face, unless the face is unmapped or has a mesh already; ends
/// by switching face property 2 off.
void BuildFaceMesh(QX_THICKNESS_data_s* record, unsigned int face_tag);

/// Builds the range mesh of the `count` elements listed in `elems`; `*mesh_tag_slot` is 0 from the
/// start, then the new mesh's tag; `elem_tags[i]` receives the display element of `elems[i]`.
void BuildRangeMesh(QX_THICKNESS_data_s* record, unsigned int owner_tag, int count, int* elems,
                    unsigned int* mesh_tag_slot, unsigned int* elem_tags);

// ---------------------------------------------------------------------------------------------
// Element-node values

enum class RuleVariant { Face, Range };

/// The analysis options that decide the sign of displayed values.
struct SignOptions {
    int sign_enabled = 0;
    int sign_mode = 0;
    unsigned int calc_mode = 0;
};

/// Whether values are flipped at all: `sign_enabled` 1, `sign_mode` 1, `calc_mode` 0 or 1.
bool SignRuleOn(SignOptions const& options);

/// Whether a node's entry marks its element for the sign flip.
bool EntryMarksElement(QX_NODE_FACE_ENTRY_s const* entry, SignOptions const& options);

/// The displayed value of one element node: the raw value (entry result, then, in the face
/// variant, an invalid entry result above -1.0, then the element's result, else 0.0), inverted
/// below 1e-10, and flipped once more when the sign rule is on, the entry or the element is marked
/// and the element lacks 0x200000.
double ElementNodeValue(QX_NODE_FACE_ENTRY_s const& entry, QX_ELEMENT_s const& element,
                        RuleVariant variant, SignOptions const& options, bool element_marked);

/// Applies the element-node rule to `record->elements[k]` at slot `slot` of `plot_result`.
/// `face_tag` is the face being filled (face variant; the range variant uses the element's own
/// face), `range_elem_tag` the range element's tag (range variant), `node_label_base` and
/// `elem_label_base` what the range variant adds (`node_count`, `element_count`).
void ApplyElementNodeRule(QX_THICKNESS_data_s* record, int k, int slot, RuleVariant variant,
                          unsigned int face_tag, unsigned int range_elem_tag, int node_label_base,
                          int elem_label_base);

/// Writes the colour data of one face into `plot_result`. Does nothing and returns false when the
/// record is null, the face tag is 0, the face is unmapped, has no mesh, or has more elements than
/// `plot_capacity` slots (the arrays would not hold them).
bool FillFaceColorData(QX_THICKNESS_data_s* record, unsigned int face_tag);

// ---------------------------------------------------------------------------------------------
// Colour steps

/// Fills the filler colour data, decorates the filler mesh on the object of `owner_tag` and
/// empties `filler_result` again.
void ColorFillerMesh(QX_THICKNESS_data_s* record, unsigned int owner_tag);

/// Releases what `plot_result` holds (`plot_capacity` slots) and allocates it afresh for
/// `plot_element_total` slots of 3 nodes; `plot_capacity` and `elem_count` are 0 while it holds
/// nothing and become the new slot count (0 for a negative total) and `plot_element_total` once
/// every array exists.
void AllocateFaceColorData(QX_THICKNESS_data_s* record);

/// Fills one face's colour data, logs its render mesh's old decorations for deletion and attaches
/// a new decoration made on the current part's rm part (or the face).
void ColorFace(QX_THICKNESS_data_s* record, unsigned int face_tag);

/// Recomputes every face's colour data and writes the values that changed by more than 1e-10
/// into the face's decoration, where the decoration holds a value.
void UpdateFaceColors(QX_THICKNESS_data_s* record);

/// Colours the range mesh: grows `plot_result` when it is too small (to `element_count` slots, or
/// to `count` should a selection exceed `element_count`), applies the range variant to
/// every listed element and attaches a decoration made on the object of `owner_tag`.
void ColorRangeMesh(QX_THICKNESS_data_s* record, unsigned int owner_tag, unsigned int mesh_tag,
                    int count, int* elems, unsigned int* elem_tags);

// ---------------------------------------------------------------------------------------------
// Range selection

/// Allocates the two range lists with `element_count` entries each when `range_elements` is null
/// and `element_count` is at least 1; both or neither.
void EnsureRangeLists(QX_THICKNESS_data_s* record);

/// Switches element property 64 off for every element of the listed faces that the face map
/// knows; a null list or a count of 0 or less lists nothing.
void SwitchOffRangeElementProperty(QX_THICKNESS_data_s* record, int face_tag_count,
                                   unsigned int const* face_tags);

/// Has the thickness-analysis library select the elements in range into `range_elements` and
/// returns how many it found: mode 0 one selection between `lower` and `upper`; any other mode
/// one per range k from max(12 - `start`, 0) to `ranges` - 1 (none without both range lists).
int SelectRangeElements(QX_THICKNESS_data_s* record, int face_tag_count, unsigned int* face_tags,
                        int mode, double lower, double upper, int ranges, double const* range_min,
                        double const* range_max, int start);

}  // namespace vorn_cae
