// File endings of CAD parts, and the tessellation's defaults: its deflection and longest edge.
#include <algorithm>
#include <cctype>

#include "cad_files.h"
#include "cad_reader.h"

namespace vorn_analysis {

// Decides from a path's text alone whether it names a CAD part, by comparing its lowered ending,
// and derives the mesh defaults from the part's diagonal and shortest edge.
std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string CadEnding(std::string const& path) {
    std::size_t const dot = path.find_last_of('.');
    std::size_t const slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return Lower(path.substr(dot + 1));
}

bool IsCadPath(std::string const& path) {
    std::string const ending = CadEnding(path);
    return ending == "step" || ending == "stp" || ending == "iges" || ending == "igs" ||
           ending == "brep";
}

// A diagonal of 200 gives 0.2; a shortest edge of 2 tightens that to 0.1, while an edge of 0,
// meaning none was found, leaves 0.2.
double DefaultDeflection(double diagonal, double shortest_edge) {
    double const coarse = diagonal / 1000.0;
    return shortest_edge > 0.0 ? std::min(coarse, shortest_edge / 20.0) : coarse;
}

double DefaultMaxEdge(double diagonal) {
    return diagonal / 50.0;
}

}  // namespace vorn_analysis
