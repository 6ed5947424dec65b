// range.png: the range mesh in its colours on the grey part, its bands marked on the legend.
#include <string>
#include <vector>

#include "plot/plot_summary.h"
#include "plot/writers/plot_writers.h"
#include "plot/writers/png_sink.h"

namespace vorn_plot {
namespace {

// "the 3 thinnest of 12 bands", "the thinnest of 12 bands", "all 12 bands".
std::string RangeBandsInWords(PlotScene const& scene) {
    // Both ends belong to the range, hence the + 1: bands 9 to 11 of 12 make 3. Band 0 is the
    // thickest, so the last indices are the thinnest walls.
    int const count = scene.last_range_band - scene.first_range_band + 1;
    std::string const of = std::to_string(scene.legend.bands) + " bands";
    // Tested before the single band, so that a legend of one band reads "all 1 bands" and not "the
    // thinnest of 1 bands".
    if (count >= scene.legend.bands) return "all " + of;
    if (count == 1) return "the thinnest of " + of;
    return "the " + std::to_string(count) + " thinnest of " + of;
}

// The range mesh's bands as the legend marks them: the thinnest, the thickest or both.
std::vector<BandSpan> RangeBandSpans(PlotScene const& scene) {
    RangeLimits const& limits = scene.range_limits;
    std::vector<BandSpan> spans;
    // The thin span is left out only when the upper limit stands alone; with neither limit set the
    // range is the thinnest bands.
    if (!limits.above_set || limits.below_set)
        spans.push_back({scene.first_range_band, scene.last_range_band});
    // The thick span starts at band 0, the thickest, and ends with `thick_range_band`.
    if (limits.above_set) spans.push_back({0, scene.thick_range_band});
    return spans;
}

// Follows the same cases as RangeBandSpans, so that the title names the walls the legend marks; no
// limit at all counts as the thinnest.
std::string RangeTitle(RangeLimits const& limits) {
    if (limits.above_set && limits.below_set) return "Range mesh: the thinnest and thickest walls";
    if (limits.above_set) return "Range mesh: the thickest walls";
    return "Range mesh: the thinnest walls";
}

}  // namespace

bool WriteRangePicture(PlotModel const& model, PlotText const& text, FileOut& out,
                       std::string& error, ProgressFn const& progress) {
    PlotScene const& scene = model.scene;
    std::string const limits = RangeLimitWords(scene.range_limits);
    // Limits that have words are quoted as they are; otherwise the subtitle names the bands and
    // the thickness they span.
    std::string const which = !limits.empty() ? limits
                                              : RangeBandsInWords(scene) + ", " +
                                                    Fixed(RangeBandSpan(scene).lower) + " to " +
                                                    Fixed(RangeBandSpan(scene).upper) + " mm";
    PictureText const words{RangeTitle(scene.range_limits),
                            text.part_name + ": " + which + ", " +
                                std::to_string(scene.range.elements.size()) + " triangles",
                            text.units};
    // A false here is the drawing's own failure: the sink returns true for each block, and `out`
    // keeps a write error until it is closed.
    return DrawRangePicture(PartMeshes(scene), scene.range, scene.legend, RangeBandSpans(scene),
                            words, text.width, text.height, SinkInto(out), error, progress,
                            text.view);
}

}  // namespace vorn_plot
