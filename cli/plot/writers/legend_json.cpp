// The legend in JSON, for the files that describe it so.
#include "plot/writers/legend_json.h"

namespace vorn_plot {

vorn_cli::Json LegendJson(Legend const& legend) {
    vorn_cli::Json colours = vorn_cli::Json::array();
    for (int band = 0; band < legend.bands; ++band) {
        Rgb const c = BandColour(band, legend.bands);
        colours.push_back({c.r, c.g, c.b});
    }
    Rgb const grey = NoResultColour();
    vorn_cli::Json block;
    block["min"] = legend.min;
    block["max"] = legend.max;
    block["bands"] = legend.bands;
    block["colours"] = colours;
    block["noResult"] = {grey.r, grey.g, grey.b};
    return block;
}

}  // namespace vorn_plot
