// section.png: the thickness colour plot of the part cut by the section's plane, what lies beyond
// it taken away and the cut walls' insides grey.
#include <cstdio>
#include <string>

#include "plot/writers/plot_writers.h"
#include "plot/writers/png_sink.h"

namespace vorn_plot {
namespace {

std::string Number(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

bool WriteSectionPicture(PlotModel const& model, PlotText const& text, FileOut& out,
                         std::string& error, ProgressFn const& progress) {
    std::string const axis = AxisName(text.section.axis);
    std::string const at = Number(text.section.at);
    // The section first: the subtitle is cut short where it is too long for two lines.
    PictureText const words{text.title,
                            "Section at " + axis + " = " + at + " " + text.units + ", " + axis +
                                " above " + at + " taken away; " + text.subtitle,
                            text.units};
    return DrawSectionPicture(PartMeshes(model.scene), model.scene.legend, text.section, words,
                              text.width, text.height, SinkInto(out), error, progress, text.view);
}

}  // namespace vorn_plot
