// thickness.png: the thickness colour plot of the part with its legend.
#include "plot/writers/plot_writers.h"
#include "plot/writers/png_sink.h"

namespace vorn_plot {

bool WriteThicknessPicture(PlotModel const& model, PlotText const& text, FileOut& out,
                           std::string& error, ProgressFn const& progress) {
    PictureText const words{text.title, text.subtitle, text.units};
    return DrawThicknessPicture(PartMeshes(model.scene), model.scene.legend, words, text.width,
                                text.height, SinkInto(out), error, progress, text.view);
}

}  // namespace vorn_plot
