// thickness.csv: one row per element node of the face meshes, the thickness empty where there
// is no result.
#include "plot/writers/plot_writers.h"
#include "plot/writers/text_chunks.h"

namespace vorn_plot {

// Has no failure of its own, so it returns true and leaves `error` alone.
bool WriteValuesCsv(PlotModel const& model, PlotText const&, FileOut& out, std::string&,
                    ProgressFn const& progress) {
    PlotGeometry const& geometry = model.geometry;
    ProgressSteps report{progress, geometry.face_elements};
    out << "face,element,node,x,y,z,thickness\n";
    // Runs on several threads at once: it only reads the geometry and appends to the chunk it is
    // given.
    auto rows = [&geometry](TextChunk& text, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            PlotElement const& e = geometry.elements[i];
            DisplayElement const& element = *e.element;
            for (int j = 0; j < element.node_count; ++j) {
                // `corner` indexes the mesh's points and labels, while the values go by `j`, so a
                // node shared by two elements gets a row for each.
                auto const corner = static_cast<std::size_t>(element.corners[j]);
                auto const& p = e.mesh->points[corner];
                text.Int(element.face_tag) << ',';
                text.Int(element.label) << ',';
                text.Int(e.mesh->point_labels[corner]) << ',';
                text << p[0] << ',' << p[1] << ',' << p[2] << ',';
                // The comma before it is already written, so a row without result keeps its seven
                // columns.
                if (HasValue(element.values[j])) text << element.values[j];
                text << '\n';
            }
        }
    };
    // `written` is a running total and Step takes an increment: 8192, then 10000 written steps by
    // 1808.
    WriteInPieces(out, geometry.face_elements, 4096, rows,
                  [&report](std::size_t written) { report.Step(written - report.done); });
    return true;
}

}  // namespace vorn_plot
