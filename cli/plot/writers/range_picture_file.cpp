// range.png: the range mesh in its colours on the grey part, its bands marked on the legend.
#include <cstdio>
#include <string>

#include "plot/writers/plot_writers.h"
#include "plot/writers/png_sink.h"

namespace vorn_plot {
namespace {

std::string Fixed(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// "the 3 thinnest of 12 bands", "the thinnest of 12 bands", "all 12 bands".
std::string RangeBandsInWords(PlotScene const& scene) {
    int const count = scene.last_range_band - scene.first_range_band + 1;
    std::string const of = std::to_string(scene.legend.bands) + " bands";
    if (count >= scene.legend.bands) return "all " + of;
    if (count == 1) return "the thinnest of " + of;
    return "the " + std::to_string(count) + " thinnest of " + of;
}

}  // namespace

bool WriteRangePicture(PlotModel const& model, PlotText const& text, FileOut& out,
                       std::string& error, ProgressFn const& progress) {
    PlotScene const& scene = model.scene;
    PictureText const words{"Range mesh: the thinnest walls",
                            text.part_name + ": " + RangeBandsInWords(scene) + ", " +
                                Fixed(BandLower(scene.legend, scene.last_range_band)) + " to " +
                                Fixed(BandUpper(scene.legend, scene.first_range_band)) + " mm, " +
                                std::to_string(scene.range.elements.size()) + " triangles",
                            text.units};
    return DrawRangePicture(PartMeshes(scene), scene.range, scene.legend, scene.first_range_band,
                            scene.last_range_band, words, text.width, text.height, SinkInto(out),
                            error, progress, text.view);
}

}  // namespace vorn_plot
