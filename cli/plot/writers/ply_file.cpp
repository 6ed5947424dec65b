// thickness.ply: the plot as binary little-endian PLY for mesh tools that read vertex colours and
// properties (MeshLab, CloudCompare). The face meshes' and the filler's elements, each element
// node a vertex of its own with its position (mm), its `thickness` (NaN where there is no result)
// and the colour of its value's band; every corner of an element with a corner without result is
// the no-result grey, as the pictures colour that element. Triangles and quadrilaterals as faces.
#include "plot/writers/plot_writers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace vorn_plot {
namespace {

// x, y, z and thickness as float, red, green and blue as uchar, packed.
constexpr std::size_t kVertexBytes = 4 * sizeof(float) + 3;

float ToFloat(double value) {
    double const largest = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(value, -largest, largest));
}

// The face meshes' and the filler's triangles and quadrilaterals; a range mesh element of its own
// is no part of the part.
bool OnThePart(PlotElement const& e) {
    int const count = e.element->node_count;
    return e.mesh->role != MeshRole::Range && (count == 3 || count == 4);
}

void WriteHeader(FileOut& head, PlotModel const& model, PlotText const& text, std::size_t vertices,
                 std::size_t faces) {
    Legend const& legend = model.scene.legend;
    std::string units;
    for (char c : text.units)  // a comment ends at the line's end
        units += c == '\n' || c == '\r' ? ' ' : c;
    head << "ply\nformat binary_little_endian 1.0\ncomment vorn-cae wall thickness in " << units
         << ", per element node\ncomment legend " << legend.min << " to " << legend.max << ' '
         << units << " in ";
    head.Int(legend.bands) << " bands, band 0 the thickest, colours (thickest first)";
    for (int band = 0; band < legend.bands; ++band) {
        Rgb const c = BandColour(band, legend.bands);
        head << ' ';
        head.Int(int(c.r)) << ' ';
        head.Int(int(c.g)) << ' ';
        head.Int(int(c.b));
    }
    Rgb const grey = NoResultColour();
    head << "\ncomment thickness nan where there is no result; an element with any such corner is ";
    head.Int(int(grey.r)) << ' ';
    head.Int(int(grey.g)) << ' ';
    head.Int(int(grey.b)) << "\nelement vertex ";
    head.Int(vertices) << "\nproperty float x\nproperty float y\nproperty float z\n"
                          "property float thickness\nproperty uchar red\nproperty uchar green\n"
                          "property uchar blue\nelement face ";
    head.Int(faces) << "\nproperty list uchar int vertex_indices\nend_header\n";
}

}  // namespace

bool WritePly(PlotModel const& model, PlotText const& text, FileOut& out, std::string& error,
              ProgressFn const& progress) {
    if (!LittleEndianMachine()) {
        error = "the PLY file needs a little-endian machine";
        return false;
    }
    PlotGeometry const& geometry = model.geometry;
    Legend const& legend = model.scene.legend;
    ProgressSteps report{progress, 2 * geometry.elements.size()};
    std::size_t vertices = 0, faces = 0;
    for (PlotElement const& e : geometry.elements) {
        if (!OnThePart(e)) continue;
        vertices += static_cast<std::size_t>(e.element->node_count);
        ++faces;
    }
    if (vertices > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        error = "the part is too big for PLY's int vertex indices";
        return false;
    }

    std::string vertex_data(vertices * kVertexBytes, '\0');
    std::string face_data(faces + vertices * sizeof(std::int32_t), '\0');
    char* v = &vertex_data[0];
    char* f = &face_data[0];
    std::int32_t next = 0;
    float const nan = std::numeric_limits<float>::quiet_NaN();
    Rgb const grey = NoResultColour();
    for (PlotElement const& e : geometry.elements) {
        if (!OnThePart(e)) continue;
        int const count = e.element->node_count;
        bool const valued = AllValuesValid(*e.element);
        *f++ = static_cast<char>(count);
        for (int j = 0; j < count; ++j) {
            Point3 const& p = geometry.nodes[e.nodes[j]];
            double const value = e.element->values[j];
            float const fields[4] = {ToFloat(p[0]), ToFloat(p[1]), ToFloat(p[2]),
                                     HasValue(value) ? ToFloat(value) : nan};
            std::memcpy(v, fields, sizeof fields);
            Rgb const c = valued ? BandColour(BandOf(legend, value), legend.bands) : grey;
            v[16] = static_cast<char>(c.r);
            v[17] = static_cast<char>(c.g);
            v[18] = static_cast<char>(c.b);
            v += kVertexBytes;
            std::memcpy(f, &next, sizeof next);
            f += sizeof next;
            ++next;
        }
    }
    report.Step(geometry.elements.size());
    WriteHeader(out, model, text, vertices, faces);
    out << vertex_data << face_data;
    report.Step(geometry.elements.size());
    return true;
}

}  // namespace vorn_plot
