// The filler mesh: the quadrilateral display mesh of the filler block and its colours, one
// thickness per quadrilateral.
#pragma once

#include "qx_thickness.h"

namespace vorn_cae {

/// Builds the quadrilateral filler mesh of `filler` under the current part's rm part, or under
/// `owner_tag` when it has none; ends by hiding it. The tag goes into `filler->mesh_tag`.
void BuildFillerMesh(QX_FILLER_data_s* filler, unsigned int owner_tag);

/// Fills the filler colour data, decorates the filler mesh on the object of `owner_tag` and
/// empties `filler_result` again.
void ColorFillerMesh(QX_THICKNESS_data_s* record, unsigned int owner_tag);

}  // namespace vorn_cae
