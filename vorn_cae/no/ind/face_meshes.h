// The face meshes: one triangle display mesh per analysed face, its colour data and decoration at
// set-up, and the update that writes the values that changed into existing decorations.
#pragma once

#include "qx_thickness.h"

namespace vorn_cae {

/// Builds the triangle mesh of one face, unless the face is unmapped or has a mesh already; ends
/// by switching face property 2 off.
void BuildFaceMesh(QX_THICKNESS_data_s* record, unsigned int face_tag);

/// Releases what `plot_result` holds (`plot_capacity` slots) and allocates it afresh for
/// `plot_element_total` slots of 3 nodes; `plot_capacity` and `elem_count` are 0 while it holds
/// nothing and become the new slot count (0 for a negative total) and `plot_element_total` once
/// every array exists.
void AllocateFaceColorData(QX_THICKNESS_data_s* record);

/// Writes the colour data of one face into `plot_result`. Does nothing and returns false when the
/// record is null, the face tag is 0, the face is unmapped, has no mesh, or has more elements than
/// `plot_capacity` slots (the arrays would not hold them).
bool FillFaceColorData(QX_THICKNESS_data_s* record, unsigned int face_tag);

/// Fills one face's colour data, logs its render mesh's old decorations for deletion and attaches
/// a new decoration made on the current part's rm part (or the face).
void ColorFace(QX_THICKNESS_data_s* record, unsigned int face_tag);

/// Recomputes every face's colour data and writes the values that changed by more than 1e-10
/// into the face's decoration, where the decoration holds a value.
void UpdateFaceColors(QX_THICKNESS_data_s* record);

}  // namespace vorn_cae
