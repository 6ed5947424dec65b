// faces.csv: per face with a mesh its tag, name, elements, area, the extremes and the
// area-weighted mean of its thickness and its area below the range mesh's upper limit.
#include "plot/writers/plot_writers.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "message_quote.h"

namespace vorn_plot {
namespace {

// A name as a text cell: control characters and bytes outside UTF-8 escaped
// (`vorn_cli::EscapeName`), so that a name cannot break a row or reach a terminal as an escape
// sequence; a leading character that a spreadsheet would start a formula with (= + - @, a tab or
// a carriage return) behind an apostrophe, as spreadsheet users expect for text; quoted when it
// holds a separator or a quote.
std::string CsvText(std::string const& name) {
    std::string text;
    if (!name.empty() && std::string("=+-@\t\r").find(name.front()) != std::string::npos)
        text += '\'';
    text += vorn_cli::EscapeName(name);
    if (text.find_first_of(",\"") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace

bool WriteFacesCsv(PlotModel const& model, PlotText const&, FileOut& out, std::string&,
                   ProgressFn const&) {
    PlotScene const& scene = model.scene;
    PlotGeometry const& geometry = model.geometry;
    double const range_upper = BandUpper(scene.legend, scene.first_range_band);
    struct Stats {
        std::size_t elements = 0;
        double area = 0, weighted = 0, valued_area = 0, below = 0;
        double min = std::numeric_limits<double>::infinity();
        double max = -std::numeric_limits<double>::infinity();
    };
    std::vector<Stats> stats(geometry.face_mesh_count);
    for (std::size_t i = 0; i < geometry.face_elements; ++i) {
        PlotElement const& e = geometry.elements[i];
        Stats& s = stats[e.face];
        double const area = ElementArea(geometry, e);
        ++s.elements;
        s.area += area;
        for (int j = 0; j < e.element->node_count; ++j) {
            if (!HasValue(e.element->values[j])) continue;
            s.min = std::min(s.min, e.element->values[j]);
            s.max = std::max(s.max, e.element->values[j]);
        }
        if (!AllValuesValid(*e.element)) continue;
        double mean = 0;
        for (int j = 0; j < e.element->node_count; ++j)
            mean += e.element->values[j];
        mean /= e.element->node_count;
        s.weighted += mean * area;
        s.valued_area += area;
        s.below += AreaBelow(geometry, e, range_upper);
    }
    out << "tag,name,elements,area,min,max,mean,area_below_range_upper\n";
    for (std::size_t f = 0; f < scene.face_meshes.size(); ++f) {
        DisplayMesh const& mesh = scene.face_meshes[f];
        Stats const& s = stats[f];
        unsigned int const tag = mesh.face_tag;
        std::string name;
        for (PlotFace const& face : scene.faces)
            if (face.tag == tag) name = face.name;
        out.Int(tag) << ',' << CsvText(name) << ',';
        out.Int(s.elements) << ',' << s.area << ',';
        if (s.max >= s.min) out << s.min;
        out << ',';
        if (s.max >= s.min) out << s.max;
        out << ',';
        if (s.valued_area > 0) out << s.weighted / s.valued_area;
        out << ',' << s.below << '\n';
    }
    return true;
}

}  // namespace vorn_plot
