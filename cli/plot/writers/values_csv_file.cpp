// thickness.csv: one row per element node of the face meshes, the thickness empty where there
// is no result.
#include "plot/writers/plot_writers.h"

namespace vorn_plot {

bool WriteValuesCsv(PlotModel const& model, PlotText const&, FileOut& out, std::string&,
                    ProgressFn const& progress) {
    PlotGeometry const& geometry = model.geometry;
    ProgressSteps report{progress, geometry.face_elements};
    out << "face,element,node,x,y,z,thickness\n";
    for (std::size_t i = 0; i < geometry.face_elements; ++i) {
        PlotElement const& e = geometry.elements[i];
        DisplayElement const& element = *e.element;
        for (int j = 0; j < element.node_count; ++j) {
            auto const& p = e.mesh->points[static_cast<std::size_t>(element.corners[j])];
            out.Int(element.face_tag) << ',';
            out.Int(element.label) << ',';
            out.Int(e.mesh->point_labels[static_cast<std::size_t>(element.corners[j])]) << ',';
            out << p[0] << ',' << p[1] << ',' << p[2] << ',';
            if (HasValue(element.values[j])) out << element.values[j];
            out << '\n';
        }
        if (i % 4096 == 0) report.Step(4096);
    }
    return true;
}

}  // namespace vorn_plot
