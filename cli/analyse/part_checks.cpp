// The analyse command's plain words about odd input and thin walls.
#include "analyse/part_checks.h"

#include <algorithm>
#include <limits>

#include "plot/plot_summary.h"

namespace vorn_analyse {

using vorn_plot::Fixed;

// Takes in every node of the mesh, whether or not a triangle uses it; the result is in the nodes'
// own unit.
double LargestSide(vorn_analysis::PartMesh const& mesh) {
    if (mesh.nodes.empty()) return 0.0;
    // Starting from a node rather than from zero keeps the origin out of the box: x from 100 to
    // 120 gives 20, not 120.
    vorn_analysis::Vec3 low = mesh.nodes.front(), high = low;
    for (vorn_analysis::Vec3 const& p : mesh.nodes) {
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], p[k]);
            high[k] = std::max(high[k], p[k]);
        }
    }
    return std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
}

std::string SizeWarning(double side_mm, std::string const& unit) {
    // Both limits are themselves accepted, so a part of exactly 1 mm or 10000 mm gets no warning.
    if (side_mm >= kSmallestPartMm && side_mm <= kLargestPartMm) return {};
    // A side of 0.02 mm reads "under 1 mm", one of 20000 mm "over 10 m": the upper limit is
    // divided by 1000 to be shown in metres.
    std::string const size = side_mm < kSmallestPartMm
                                 ? "under " + Fixed(kSmallestPartMm, 0) + " mm"
                                 : "over " + Fixed(kLargestPartMm / 1000.0, 0) + " m";
    return "warning: the part is " + Fixed(side_mm) + " mm across (" + size +
           ") with its coordinates read in " + unit +
           "; if the file holds another unit, give it with --unit (mm, cm, m or in)";
}

std::string SizeCaveat(double side_mm, std::string const& unit) {
    // Asking SizeWarning keeps one set of limits for both texts, so a caveat appears exactly when
    // a warning does.
    if (SizeWarning(side_mm, unit).empty()) return {};
    return Fixed(side_mm) + " mm across as read in " + unit + ": check --unit";
}

std::string NoWallReason(vorn_analysis::PartAnalysis const& analysis, double max_thickness) {
    // A single result anywhere is enough for an empty answer, even if the rest of the part has
    // none.
    if (vorn_analysis::RangeOfResults(analysis.results).count != 0) return {};
    // Open edges are named before the thickness limit, so an open part is not put down to
    // --max-thickness.
    if (analysis.defects.open_edges > 0)
        return "no wall found anywhere: open surface with " +
               std::to_string(analysis.defects.open_edges) +
               " open edges (a wall needs a closed part around it)";
    return "no wall found anywhere: no far wall within --max-thickness " + Fixed(max_thickness) +
           " mm";
}

std::string ThinAreaLine(vorn_plot::PlotModel const& model, double limit) {
    vorn_plot::ThinArea const thin = vorn_plot::AreaThinnerThan(model, limit);
    // Written as a negation so that an area that is not a number also counts as none.
    if (!(thin.area > 0.0)) return {};
    // The spot is the thinnest of the whole scene, found without regard to `limit`, and is looked
    // for only once there is an area to report.
    vorn_plot::ExtremeSpots const spots = vorn_plot::FindExtremeSpots(model.scene);
    return Fixed(thin.area) + " mm\xc2\xb2 thinner than --fail-below " + Fixed(limit) + " mm on " +
           std::to_string(thin.faces) + (thin.faces == 1 ? " face" : " faces") + "; the thinnest " +
           vorn_plot::SpotWords(spots.thinnest);
}

}  // namespace vorn_analyse
