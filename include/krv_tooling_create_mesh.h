// The mesh-creation interface through which the host reaches the thickness display library without
// linking against it. The library registers one implementation in the host's callback registry
// under the run-time type name of `KRV::Tooling::ICreateMesh` (`typeid(ICreateMesh).name()`).
#pragma once

struct QX_THICKNESS_data_s;

namespace KRV {
namespace Tooling {

// No virtual destructor: the implementation object is never released through this interface.
class ICreateMesh {
public:
    /// Forwards to `QX_create_range_mesh_driver`.
    virtual void CreateRangeMeshDriver(QX_THICKNESS_data_s* record, int face_tag_count,
                                       unsigned int* face_tags, int mode, double lower,
                                       double upper, int ranges, double* range_min,
                                       double* range_max, int start) = 0;
    /// Forwards to `QX_setup_color_plot_data`.
    virtual void SetupColorPlotData(QX_THICKNESS_data_s* record) = 0;
    /// Forwards to `QX_UpdateColorPlotData`.
    virtual void UpdateColorPlotData(QX_THICKNESS_data_s* record) = 0;
};

}  // namespace Tooling
}  // namespace KRV
