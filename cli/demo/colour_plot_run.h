// The colour plot of a thickness record run as a host runs it through the loaded plug-in (set-up,
// an optional sign rule change with its update, the range mesh of the thinnest bands, the filler
// mesh), and what the host shows afterwards, read back as plain display meshes.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "colour_bands.h"
#include "display_snapshot.h"
#include "plugin_session.h"
#include "progress.h"
#include "qx_thickness.h"

namespace vorn_demo {

/// One face of the record's face table, as the files and pictures name it.
struct PlotFace {
    unsigned int tag = 0;
    std::string name;  ///< e.g. "base", "rib 2 top"; may be empty
};

struct PlotRunOptions {
    /// Bands of the legend, which are also the range mesh's ranges (2 to kMaxBandCount).
    int bands = kBandCount;
    /// The range mesh takes this many of the thinnest bands (1 to `bands`).
    int range_bands = 3;
    /// The legend's limits; when `fixed_range` is false they are the smallest and largest value
    /// the face meshes show.
    bool fixed_range = false;
    double range_min = 0.0;
    double range_max = 0.0;
    /// When set, the range mesh is every element thinner than `range_below` mm (the range mesh's
    /// lower and upper limit, mode 0) instead of the thinnest bands; the scene's range bands are
    /// then the bands below that limit.
    bool range_below_set = false;
    double range_below = 0.0;
    /// After the set-up, set the record's `sign_mode` to `update_sign_mode` and run the update.
    bool run_update = false;
    int update_sign_mode = 0;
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

/// What the host shows after the run.
struct PlotScene {
    std::vector<PlotFace> faces;           ///< the face table as given
    std::vector<DisplayMesh> face_meshes;  ///< in face table order; faces without a mesh left out
    DisplayMesh range;                     ///< mesh_tag 0 when no range mesh was made
    DisplayMesh filler;                    ///< mesh_tag 0 when the record has no filler
    Legend legend;
    /// The bands the range mesh was made of, legend numbering (band 0 the thickest).
    int first_range_band = 0;
    int last_range_band = 0;
    PlotFigures figures;
};

/// Runs the colour plot of `record`, whose face table is `faces`, through `session`'s mesh
/// interface and filler export, timing each operation into `times` with progress on `progress`.
/// The host must hold the record's objects already. Throws std::runtime_error when the session
/// has no mesh interface or `options` are out of range; exceptions of the plug-in pass through.
PlotScene RunColourPlot(vorn_sandbox::LoadedPlugin& session, QX_THICKNESS_data_s* record,
                        std::vector<PlotFace> const& faces, PlotRunOptions const& options,
                        std::ostream& progress, std::vector<OperationTime>& times);

/// The face meshes, then the range mesh and the filler mesh where they exist.
std::vector<DisplayMesh const*> AllMeshes(PlotScene const& scene);

}  // namespace vorn_demo
