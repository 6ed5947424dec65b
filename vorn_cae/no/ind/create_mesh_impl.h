// The implementation of the mesh-creation interface that the library registers with the host.
#pragma once

#include "krv_tooling_create_mesh.h"

namespace KRV {
namespace Tooling {

/// Forwards each operation, with its arguments unchanged, to the library's export of the same
/// purpose. Stateless.
class CreateMeshImpl : public ICreateMesh {
public:
    void CreateRangeMeshDriver(QX_THICKNESS_data_s* record, int face_tag_count,
                               unsigned int* face_tags, int mode, double lower, double upper,
                               int ranges, double* range_min, double* range_max,
                               int start) override;
    void SetupColorPlotData(QX_THICKNESS_data_s* record) override;
    void UpdateColorPlotData(QX_THICKNESS_data_s* record) override;
};

}  // namespace Tooling
}  // namespace KRV
