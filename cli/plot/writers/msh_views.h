// The views of the mesh file for gmsh, which the mesh file and its option file both follow.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "plot/plot_model.h"

namespace vorn_plot {

/// The names of the views of the mesh file.
inline constexpr char kWallThicknessView[] = "Wall thickness";
inline constexpr char kRangeMeshView[] = "Range mesh";
inline constexpr char kFillerView[] = "Filler";
inline constexpr char kNoResultView[] = "No result";

/// One `$ElementNodeData` view: the elements (0-based, in the model's element order) whose every
/// element node has a value, with those values; in the "No result" view the elements with a
/// node without one, each node at 0.
struct MshView {
    char const* name = "";
    std::vector<std::size_t> elements;
    std::vector<std::array<double, 4>> values;
};

/// The views the mesh file holds, in order: "Wall thickness" over the face meshes' elements,
/// "Range mesh" over the face elements the range mesh holds (with the values of the range mesh's
/// decoration), "Filler" over the filler's quadrilaterals and "No result" over the face and filler
/// elements left out of the others for a node without a value, so that gmsh draws them grey
/// rather than as holes. A view left with no element is left out, since gmsh would drop it and
/// number the next in its place.
std::vector<MshView> MshViews(PlotModel const& model);

}  // namespace vorn_plot
