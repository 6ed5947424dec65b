// The range mesh: the elements of chosen faces whose thickness lies in chosen ranges, selected by
// the thickness-analysis library, built as one triangle display mesh and coloured.
#pragma once

#include "qx_thickness.h"

namespace vorn_cae {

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

/// Builds the range mesh of the `count` elements listed in `elems`; `*mesh_tag_slot` is 0 from the
/// start, then the new mesh's tag; `elem_tags[i]` receives the display element of `elems[i]`.
void BuildRangeMesh(QX_THICKNESS_data_s* record, unsigned int owner_tag, int count, int* elems,
                    unsigned int* mesh_tag_slot, unsigned int* elem_tags);

/// Colours the range mesh: grows `plot_result` when it is too small (to `element_count` slots, or
/// to `count` should a selection exceed `element_count`), applies the range variant to
/// every listed element and attaches a decoration made on the object of `owner_tag`.
void ColorRangeMesh(QX_THICKNESS_data_s* record, unsigned int owner_tag, unsigned int mesh_tag,
                    int count, int* elems, unsigned int* elem_tags);

}  // namespace vorn_cae
