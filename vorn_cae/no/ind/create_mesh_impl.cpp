// The mesh-creation interface's forwarding to the exports.
#include "create_mesh_impl.h"

#include "qx_thickness_cae.h"

namespace KRV {
namespace Tooling {

void CreateMeshImpl::CreateRangeMeshDriver(QX_THICKNESS_data_s* record, int face_tag_count,
                                           unsigned int* face_tags, int mode, double lower,
                                           double upper, int ranges, double* range_min,
                                           double* range_max, int start) {
    // No null, count or range check happens here, so whatever the export requires of these
    // arguments is required of this method's caller too.
    QX_create_range_mesh_driver(record, face_tag_count, face_tags, mode, lower, upper, ranges,
                                range_min, range_max, start);
}

void CreateMeshImpl::SetupColorPlotData(QX_THICKNESS_data_s* record) {
    QX_setup_color_plot_data(record);
}

void CreateMeshImpl::UpdateColorPlotData(QX_THICKNESS_data_s* record) {
    // Nothing here tracks whether `SetupColorPlotData` ran first for this record; any ordering
    // between the two is up to the caller and the exports.
    QX_UpdateColorPlotData(record);
}

}  // namespace Tooling
}  // namespace KRV
