// The library's exported entry points: the filler mesh, the range mesh, and the set-up and update
// of the face colour plots. Each checks its record and hands over to the named steps.
#include "qx_thickness_cae.h"

#include "face_meshes.h"
#include "filler_mesh.h"
#include "range_mesh.h"

using namespace vorn_cae;

extern "C" {

VORN_CAE_API int QX_CreateFillerMeshDriver(QX_THICKNESS_data_s* record) {
    // Every path returns 0, so the result does not tell whether a mesh was made; `filler.mesh_tag`
    // does.
    if (record == nullptr) return 0;
    QX_FILLER_data_s const& filler = record->filler;
    if (filler.node_count == 0 || filler.elem_count == 0 || filler.nodes == nullptr ||
        filler.elems == nullptr) {
        return 0;
    }
    BuildFillerMesh(&record->filler, record->owner_tag);
    // The build ends by hiding the mesh, so it is coloured first and displayed only afterwards.
    if (record->filler.mesh_tag != 0) {
        ColorFillerMesh(record, record->owner_tag);
        QX_turn_mesh_display_onff(record->filler.mesh_tag, 1, 1);
    }
    return 0;
}

VORN_CAE_API void QX_create_range_mesh_driver(QX_THICKNESS_data_s* record, int face_tag_count,
                                              unsigned int* face_tags, int mode, double lower,
                                              double upper, int ranges, double* range_min,
                                              double* range_max, int start) {
    if (record == nullptr) return;
    // Must precede the selection, which writes the found elements into `range_elements`.
    EnsureRangeLists(record);
    SwitchOffRangeElementProperty(record, face_tag_count, face_tags);
    int const found = SelectRangeElements(record, face_tag_count, face_tags, mode, lower, upper,
                                          ranges, range_min, range_max, start);
    if (found == 0) return;
    SwitchOffRangeElementProperty(record, face_tag_count, face_tags);
    // Needs the finished selection, and has to come before the build, which hands out the
    // `range_node_tag` slots of these elements' nodes.
    QX_init_range_mesh_nodetags(record, found, record->range_elements);
    BuildRangeMesh(record, record->owner_tag, found, record->range_elements,
                   &record->range_mesh_tag, record->range_elem_tags);
    // The tag is passed by value, so this call must follow the build that sets it. A tag of 0
    // makes it return without colouring.
    ColorRangeMesh(record, record->owner_tag, record->range_mesh_tag, found, record->range_elements,
                   record->range_elem_tags);
    QX_turn_mesh_display_onff(record->range_mesh_tag, 1, 1);
}

VORN_CAE_API void QX_setup_color_plot_data(QX_THICKNESS_data_s* record) {
    if (record == nullptr) return;
    QX_assign_mesh_nodes_info(record);
    // A null face table is treated as having no faces, whatever `face_count` says.
    for (int i = 0; record->faces != nullptr && i < record->face_count; ++i) {
        BuildFaceMesh(record, record->faces[i].face_tag);
    }
    // Allocation releases the previous colour arrays, so it runs once, between the two loops.
    // Inside the second loop it would discard the arrays again for every face.
    AllocateFaceColorData(record);
    for (int i = 0; record->faces != nullptr && i < record->face_count; ++i) {
        ColorFace(record, record->faces[i].face_tag);
    }
}

VORN_CAE_API void QX_UpdateColorPlotData(QX_THICKNESS_data_s* record) {
    // Only the exact value 1 counts as active; any other value leaves the colours untouched.
    if (record == nullptr || record->plot_active != 1) return;
    UpdateFaceColors(record);
}

}  // extern "C"
