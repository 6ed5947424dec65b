// thickness_colormap.json: a ParaView colour map preset of the legend's bands as steps of flat
// colour, NaN in the no-result grey.
#include "plot/writers/plot_writers.h"

#include <nlohmann/json.hpp>
#include <string>

namespace vorn_plot {

bool WriteColourMapPreset(PlotModel const& model, PlotText const&, FileOut& out, std::string&,
                          ProgressFn const&) {
    Legend const& legend = model.scene.legend;
    // Steps of flat colour: every band is two points of its colour at its limits.
    nlohmann::json points = nlohmann::json::array();
    for (int band = legend.bands - 1; band >= 0; --band) {
        Rgb const c = BandColour(band, legend.bands);
        for (double at : {BandLower(legend, band), BandUpper(legend, band)}) {
            points.push_back(at);
            points.push_back(c.r / 255.0);
            points.push_back(c.g / 255.0);
            points.push_back(c.b / 255.0);
        }
    }
    Rgb const grey = NoResultColour();
    nlohmann::json const preset = nlohmann::json::array({{
        {"Name", "Wall thickness, " + std::to_string(legend.bands) + " bands"},
        {"ColorSpace", "RGB"},
        {"NanColor", {grey.r / 255.0, grey.g / 255.0, grey.b / 255.0}},
        {"RGBPoints", points},
    }});
    out << preset.dump(2) << '\n';
    return true;
}

}  // namespace vorn_plot
