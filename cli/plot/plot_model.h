// The colour plot's meshes as one geometry for the files: every node position once, every
// triangle once (the range mesh's triangles are face mesh triangles), and the element-node
// values kept per element, where a node's value may differ between its elements.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include <memory>
#include <string>

#include "plot/colour_bands.h"
#include "plot/display_snapshot.h"

namespace vorn_plot {

/// One face of the record's face table, as the files and pictures name it.
struct PlotFace {
    unsigned int tag = 0;
    std::string name;  ///< e.g. "base", "rib 2 top"; may be empty
};

/// Counts of what the run made and what the host shows.
struct PlotFigures {
    std::size_t faces_with_mesh = 0;
    std::size_t face_triangles = 0;
    std::size_t range_triangles = 0;
    std::size_t filler_quads = 0;
    std::size_t shown_decorations = 0;
    /// Values the update changed (compared bit for bit); 0 without an update.
    std::size_t values_written = 0;
    /// Element nodes for which a shown decoration holds no value.
    std::size_t values_missing = 0;
    /// Face elements with at least one element node without a result.
    std::size_t no_result_elements = 0;
    /// Smallest and largest value the face meshes show (infinite when none shows a value).
    double value_min = 0.0;
    double value_max = 0.0;
    bool range_shown = false;
    bool filler_shown = false;
};

/// The thickness limits a range mesh is made of instead of the thinnest bands.
struct RangeLimits {
    bool below_set = false;  ///< the walls thinner than `below` mm
    double below = 0.0;
    bool above_set = false;  ///< the walls thicker than `above` mm
    double above = 0.0;
};

/// "the walls thinner than 1.500 mm and thicker than 4.000 mm", "the walls thicker than 4.000
/// mm"; empty when no limit is set.
std::string RangeLimitWords(RangeLimits const& limits);

/// What the host shows after the run.
struct PlotScene {
    std::vector<PlotFace> faces;           ///< the face table as given
    std::vector<DisplayMesh> face_meshes;  ///< in face table order; faces without a mesh left out
    DisplayMesh range;                     ///< mesh_tag 0 when no range mesh was made
    /// Beside `range.elements`: the tag of the face mesh element each one is, as the record's
    /// selection (`range_elements`) says; 0 where it names none.
    std::vector<unsigned int> range_face_elements;
    DisplayMesh filler;  ///< mesh_tag 0 when the record has no filler
    Legend legend;
    /// The bands the range mesh was made of, legend numbering (band 0 the thickest).
    int first_range_band = 0;
    int last_range_band = 0;
    /// The limits the range mesh was made of; none set when it is the thinnest bands.
    RangeLimits range_limits;
    /// With `range_limits.above_set`: the range mesh holds bands 0 to this one (the thickest).
    int thick_range_band = 0;
    PlotFigures figures;
};

/// The thickness span of the range mesh's thinnest bands (first_range_band to last_range_band):
/// their limits, widened to the face meshes' own extent (`figures`) where an open end band is
/// among them, since an end band holds every value beyond the legend.
struct ThicknessSpan {
    double lower = 0.0;
    double upper = 0.0;
};
ThicknessSpan RangeBandSpan(PlotScene const& scene);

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
    std::vector<Point3> nodes;     ///< distinct positions, in order of first use
    std::vector<int> node_labels;  ///< the display label of the first node there
    std::vector<PlotElement> elements;
    std::size_t face_elements = 0;  ///< the first this many elements are face mesh elements
    /// For each range mesh element, the index of the element it is: the face element the scene's
    /// `range_face_elements` names, else an element of its own at the end (counted in
    /// `unmatched_range`).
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

/// The face meshes, then the range mesh and the filler mesh where they exist.
std::vector<DisplayMesh const*> AllMeshes(PlotScene const& scene);

/// The part as the pictures draw it: the face meshes, then the filler mesh where it exists.
std::vector<DisplayMesh const*> PartMeshes(PlotScene const& scene);

/// A place on the part with its value: where a face mesh's element node holds it.
struct Spot {
    bool found = false;  ///< false when no element node of a face mesh has a value
    double value = 0.0;  ///< mm
    Point3 at{};
    unsigned int face_tag = 0;
    std::string face_name;  ///< as the face table names it, else as its face mesh is named
};

/// The thinnest and the thickest spot of the face meshes: the first element node, in the
/// meshes' order, that holds the smallest and the largest value.
struct ExtremeSpots {
    Spot thinnest;
    Spot thickest;
};
ExtremeSpots FindExtremeSpots(PlotScene const& scene);

/// What the writers get: the scene as the host shows it and its geometry, built once. The geometry
/// points into the scene, so a model stays where it is made.
struct PlotModel {
    PlotScene scene;
    PlotGeometry geometry;
    PlotModel() = default;
    PlotModel(PlotModel const&) = delete;
    PlotModel& operator=(PlotModel const&) = delete;
};

/// The model of `scene`, its geometry made by MakePlotGeometry.
std::unique_ptr<PlotModel> MakePlotModel(PlotScene scene);

/// Whether every element node of `element` has a result.
bool AllValuesValid(DisplayElement const& element);

/// Area of the triangle or quadrilateral `e` of `geometry`.
double ElementArea(PlotGeometry const& geometry, PlotElement const& e);

/// The area-weighted `share` quantile (0 to 1) of the element-node values of `meshes`: each
/// element node with a result weighs its element's area shared among its nodes (a third of a
/// triangle's), so that the share of the shown area below the value is `share`. NaN when no
/// element node has a result; the largest value when every element with one has no area.
double AreaWeightedQuantile(std::vector<DisplayMesh> const& meshes, double share);

/// The legend a plot takes when none is given: from the thinnest value `value_min` to the
/// area-weighted 98th percentile of the face meshes' values (AreaWeightedQuantile), so that a
/// few thick spots do not squeeze the part into the thin colours; the values above it fall into
/// the top band. When that percentile is the largest or the smallest value (few distinct values)
/// the legend runs from `value_min` to `value_max`, and so it does where the percentile lies
/// within kLegendDigit of `value_max`. When the legend would span less than
/// kLegendDigit a band (one wall whose values differ by the analysis' rounding, or one value)
/// it is OneWallLegend of the values' middle.
Legend DefaultLegend(std::vector<DisplayMesh> const& face_meshes, double value_min,
                     double value_max, int bands);

/// The share of the face meshes' area that the default legend spans below its upper limit.
constexpr double kLegendAreaShare = 0.98;

/// mm: the last digit the legend's labels, the summary and the tables print (three decimals);
/// the default legend's bands are never narrower.
constexpr double kLegendDigit = 0.001;

/// The legend of one wall of thickness `value`: as wide as MakeLegend makes it for one value,
/// with `value` in the middle of the band nearest the legend's middle, so that the wall shows in
/// one colour.
Legend OneWallLegend(double value, int bands);

/// Area of the part of element `e` where its linearly interpolated value lies below `limit`
/// (a quadrilateral as its two triangles 0-1-2 and 0-2-3); 0 when a value has no result.
double AreaBelow(PlotGeometry const& geometry, PlotElement const& e, double limit);

/// The face meshes' area thinner than a limit.
struct ThinArea {
    double area = 0.0;      ///< square mm, interpolated on the elements as AreaBelow does
    std::size_t faces = 0;  ///< face meshes with some of that area
};

/// The face elements' area below `limit` (AreaBelow, summed; elements with a node of no result
/// count none) and the face meshes it lies on.
ThinArea AreaThinnerThan(PlotModel const& model, double limit);

}  // namespace vorn_plot
