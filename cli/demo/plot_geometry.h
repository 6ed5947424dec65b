// The colour plot's meshes as one geometry for the files: every node position once, every
// triangle once (the range mesh's triangles are face mesh triangles), and the element-node
// values kept per element, where a node's value may differ between its elements.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "colour_plot_run.h"

namespace vorn_demo {

/// One element of the plot, in file order: the face meshes' in order, the filler's, then any
/// range mesh element that is no face mesh triangle.
struct PlotElement {
    DisplayMesh const* mesh = nullptr;
    DisplayElement const* element = nullptr;
    /// Index of its face mesh in the scene; the face mesh count for the filler, one more for a
    /// range mesh element of its own.
    std::size_t face = 0;
    std::array<std::size_t, 4> nodes{};  ///< indices into PlotGeometry::nodes
    bool in_range = false;               ///< the range mesh holds this triangle
};

struct PlotGeometry {
    std::vector<std::array<double, 3>> nodes;  ///< distinct positions, in order of first use
    std::vector<int> node_labels;              ///< the display label of the first node there
    std::vector<PlotElement> elements;
    std::size_t face_elements = 0;  ///< the first this many elements are face mesh elements
    /// For each range mesh element, the index of the element it is: the face element with the
    /// same corners, else an element of its own at the end (counted in `unmatched_range`).
    std::vector<std::size_t> range_to_element;
    /// Beside range_to_element: the range mesh decoration's values, in the node order of the
    /// element it is (NaN where it holds none).
    std::vector<std::array<double, 4>> range_values;
    std::size_t unmatched_range = 0;
    std::size_t face_mesh_count = 0;
};

/// Builds the geometry of `scene`. Positions are the same when their coordinates are equal
/// (either sign of zero).
PlotGeometry MakePlotGeometry(PlotScene const& scene);

/// Whether every element node of `element` has a result.
bool AllValuesValid(DisplayElement const& element);

/// Area of the triangle or quadrilateral `e` of `geometry`.
double ElementArea(PlotGeometry const& geometry, PlotElement const& e);

/// Area of the part of element `e` where its linearly interpolated value lies below `limit`
/// (a quadrilateral as its two triangles 0-1-2 and 0-2-3); 0 when a value has no result.
double AreaBelow(PlotGeometry const& geometry, PlotElement const& e, double limit);

}  // namespace vorn_demo
