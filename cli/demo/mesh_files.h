// Writers of the colour plot's files for gmsh and ParaView: the mesh with its element-node
// values as MSH 4.1 with an option file, the same as a VTK XML unstructured grid (binary,
// zlib-compressed appended data) with a colour map preset, and the values as CSV tables.
#pragma once

#include <string>
#include <vector>

#include "colour_bands.h"
#include "plot_geometry.h"
#include "progress.h"

namespace vorn_demo {

/// The names of the views of the mesh file.
inline constexpr char kWallThicknessView[] = "Wall thickness";
inline constexpr char kRangeMeshView[] = "Range mesh";
inline constexpr char kFillerView[] = "Filler";

/// Writes `geometry` to `path` as MSH 4.1 (ASCII): one surface entity and physical group per
/// face mesh (named "face TAG NAME") and one for the filler; every node position once; every
/// triangle and quadrilateral once; and up to three `$ElementNodeData` views: "Wall thickness"
/// over the face meshes' elements, "Range mesh" over the face elements the range mesh holds (with
/// the values the range mesh's decoration holds) and "Filler" over the filler's quadrilaterals. An
/// element with an element node without result is left out of a view's data, and a view left
/// with no element is not written (gmsh would drop it and number the next in its place); `views`
/// gets the names of those written, in order. On failure returns false with the file and the
/// system's reason in `error`.
bool WriteMsh(std::string const& path, PlotGeometry const& geometry,
              std::vector<std::string>& views, std::string& error, ProgressFn const& progress = {});

/// Writes the gmsh option file that gmsh loads after `path` minus ".opt": the mesh file's `views`
/// (as `WriteMsh` gives them) on the legend's range, in its bands and colours (thin red), the
/// scale on the wall thickness view, the range mesh's view hidden.
bool WriteMshOptions(std::string const& path, Legend const& legend,
                     std::vector<std::string> const& views, std::string& error);

/// Writes `geometry` to `path` as a VTK XML unstructured grid. A point per distinct position and
/// value, so an element keeps its own value at a node whose value differs between elements.
/// Point data "thickness" (NaN without a result), "valid" (1 or 0) and "node_label"; cell data
/// "element_label", "face_tag" (0 for the filler), "mesh" (0 face mesh, 2 filler) and
/// "range_mesh" (1 where the range mesh holds the triangle); field data "face_tag" and
/// "face_name", the face table side by side. On failure returns false with the reason in
/// `error`.
bool WriteVtu(std::string const& path, PlotGeometry const& geometry,
              std::vector<PlotFace> const& faces, std::string& error,
              ProgressFn const& progress = {});

/// Writes a ParaView colour map preset (JSON, for the colour map editor's import) of the
/// legend's bands as steps of flat colour, NaN in the no-result grey.
bool WriteColourMapPreset(std::string const& path, Legend const& legend, std::string& error);

/// thickness.csv: `face,element,node,x,y,z,thickness`, one row per element node of the face
/// meshes, the thickness empty where there is no result.
bool WriteValuesCsv(std::string const& path, PlotGeometry const& geometry, std::string& error,
                    ProgressFn const& progress = {});

/// faces.csv: per face of `faces` that has a mesh, its tag, name, elements, area, minimum,
/// maximum and area-weighted mean thickness (of the elements with a result everywhere, each
/// weighted by its area with the mean of its node values) and the area below `range_upper`.
bool WriteFacesCsv(std::string const& path, PlotScene const& scene, PlotGeometry const& geometry,
                   double range_upper, std::string& error);

}  // namespace vorn_demo
