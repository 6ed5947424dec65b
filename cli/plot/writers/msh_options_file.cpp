// thickness.msh.opt: the gmsh option file loaded after the mesh file: the camera of the pictures'
// view, and on each of its views the legend's range, bands and colours with its scale, the
// elements without a result in grey.
#include "plot/writers/plot_writers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "plot/writers/msh_views.h"

namespace vorn_plot {
namespace {

// gmsh's trackball turns the scene by the rotation of its quaternion's inverse (x, y, z, w): the
// one whose rotation takes the axes of `view` to the screen's, read off the matrix whose rows are
// the view's right, up and towards the eye.
std::array<double, 4> TrackballQuaternion(PlotView view) {
    ViewAxes const a = AxesOf(view);
    double const m[3][3] = {{a.right[0], a.right[1], a.right[2]},
                            {a.up[0], a.up[1], a.up[2]},
                            {a.toward[0], a.toward[1], a.toward[2]}};
    double const trace = m[0][0] + m[1][1] + m[2][2];
    std::array<double, 4> q{};  // of the matrix: x, y, z, w
    if (trace > 0) {
        double const s = 2 * std::sqrt(1 + trace);
        q = {(m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s, s / 4};
    } else {
        // The largest diagonal entry keeps the division well away from zero.
        int const i = m[0][0] >= m[1][1] && m[0][0] >= m[2][2] ? 0 : m[1][1] >= m[2][2] ? 1 : 2;
        int const j = (i + 1) % 3, k = (i + 2) % 3;
        double const s = 2 * std::sqrt(1 + m[i][i] - m[j][j] - m[k][k]);
        q[static_cast<std::size_t>(i)] = s / 4;
        q[static_cast<std::size_t>(j)] = (m[j][i] + m[i][j]) / s;
        q[static_cast<std::size_t>(k)] = (m[k][i] + m[i][k]) / s;
        q[3] = (m[k][j] - m[j][k]) / s;
    }
    return {-q[0], -q[1], -q[2], q[3]};
}

void WriteCamera(FileOut& out, PlotView view) {
    std::array<double, 4> const q = TrackballQuaternion(view);
    out << "// The pictures' view (" << ViewName(view) << "), in parallel projection.\n";
    out << "General.Orthographic = 1;\nGeneral.Trackball = 1;\n";
    for (std::size_t i = 0; i < 4; ++i) {
        out << "General.TrackballQuaternion";
        out.Int(static_cast<int>(i)) << " = " << (std::fabs(q[i]) < 1e-15 ? 0.0 : q[i]) << ";\n";
    }
}

void WriteColourTable(FileOut& out, std::string const& view, std::vector<Rgb> const& colours) {
    out << view << "ColorTable = {";
    for (std::size_t i = 0; i < colours.size(); ++i) {
        out << '{';
        out.Int(int(colours[i].r)) << ',';
        out.Int(int(colours[i].g)) << ',';
        out.Int(int(colours[i].b)) << '}' << (i + 1 < colours.size() ? ", " : "");
    }
    out << "};\n";
}

}  // namespace

bool WriteMshOptions(PlotModel const& model, PlotText const& text, FileOut& out, std::string&,
                     ProgressFn const&) {
    Legend const& legend = model.scene.legend;
    std::vector<MshView> const views = MshViews(model);
    out << "// The colour plot's legend for the views of the mesh file beside this one, which\n"
           "// gmsh loads with it: ";
    out.Int(legend.bands) << " bands from " << legend.min << " to " << legend.max
                          << " mm, thin red; elements without a result grey.\n";
    WriteCamera(out, text.view);
    out << "Mesh.SurfaceEdges = 0;\nMesh.SurfaceFaces = 0;\nMesh.Lines = 0;\nMesh.Points = 0;\n";
    // gmsh colours the lowest band with the table's first colour.
    std::vector<Rgb> thin_first;
    for (int band = legend.bands - 1; band >= 0; --band)
        thin_first.push_back(BandColour(band, legend.bands));
    for (std::size_t v = 0; v < views.size(); ++v) {
        std::string const view = "View[" + std::to_string(v) + "].";
        std::string const name = views[v].name;
        bool const gaps = name == kNoResultView;
        out << "// " << name << '\n';
        // Every view may be shown alone, so each carries its scale.
        out << view << "ShowScale = 1;\n";
        out << view << "Visible = " << (name == kRangeMeshView ? "0" : "1") << ";\n";
        out << view << "RangeType = 2;\n";      // the custom range below, the same on every view
        out << view << "IntervalsType = 3;\n";  // filled bands of flat colour
        if (gaps) {
            // One grey band; its scale is the view's name without numbers.
            out << view << "CustomMin = 0;\n" << view << "CustomMax = 1;\n";
            out << view << "NbIso = 1;\n" << view << "Format = \" \";\n";
            WriteColourTable(out, view, {NoResultColour()});
            continue;
        }
        out << view << "CustomMin = " << legend.min << ";\n";
        out << view << "CustomMax = " << legend.max << ";\n";
        out << view << "SaturateValues = 1;\n";  // beyond the range in the end bands' colours
        out << view << "NbIso = ";
        out.Int(legend.bands) << ";\n";
        out << view << "Format = \"%.3f\";\n";
        WriteColourTable(out, view, thin_first);
    }
    return true;
}

}  // namespace vorn_plot
