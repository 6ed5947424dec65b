// thickness.msh.opt: the gmsh option file loaded after the mesh file, the legend's range,
// bands and colours on each of its views.
#include "plot/writers/plot_writers.h"

#include <string>
#include <vector>

#include "plot/writers/msh_views.h"

namespace vorn_plot {

bool WriteMshOptions(PlotModel const& model, PlotText const&, FileOut& out, std::string&,
                     ProgressFn const&) {
    Legend const& legend = model.scene.legend;
    std::vector<MshView> const views = MshViews(model);
    out << "// The colour plot's legend for the views of the mesh file beside this one, which\n"
           "// gmsh loads with it: ";
    out.Int(legend.bands) << " bands from " << legend.min << " to " << legend.max
                          << " mm, thin red.\n";
    out << "Mesh.SurfaceEdges = 0;\nMesh.SurfaceFaces = 0;\nMesh.Lines = 0;\nMesh.Points = 0;\n";
    for (std::size_t v = 0; v < views.size(); ++v) {
        std::string const view = "View[" + std::to_string(v) + "].";
        out << "// " << views[v].name << '\n';
        out << view << "RangeType = 2;\n";  // the custom range below, the same on every view
        out << view << "CustomMin = " << legend.min << ";\n";
        out << view << "CustomMax = " << legend.max << ";\n";
        out << view << "SaturateValues = 1;\n";  // beyond the range in the end bands' colours
        out << view << "IntervalsType = 3;\n";   // filled bands of flat colour
        out << view << "NbIso = ";
        out.Int(legend.bands) << ";\n";
        out << view << "Format = \"%.3f\";\n";
        out << view
            << "ShowScale = " << (std::string(views[v].name) == kWallThicknessView ? "1" : "0")
            << ";\n";
        out << view << "Visible = " << (std::string(views[v].name) == kRangeMeshView ? "0" : "1")
            << ";\n";
        // gmsh colours the lowest band with the table's first colour.
        out << view << "ColorTable = {";
        for (int band = legend.bands - 1; band >= 0; --band) {
            Rgb const c = BandColour(band, legend.bands);
            out << '{';
            out.Int(int(c.r)) << ',';
            out.Int(int(c.g)) << ',';
            out.Int(int(c.b)) << '}' << (band > 0 ? ", " : "");
        }
        out << "};\n";
    }
    return true;
}

}  // namespace vorn_plot
