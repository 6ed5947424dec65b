// The pictures in a build without cairo: the plot files are written and the summary says that none
// was drawn (no pictures).
#include "plot/pictures/plot_pictures.h"

namespace vorn_plot {

bool PicturesAvailable() {
    return false;
}

bool DrawThicknessPicture(std::vector<DisplayMesh const*> const&, Legend const&, PictureText const&,
                          int, int, PngSink const&, std::string& error, ProgressFn const&,
                          PlotView) {
    error = "this build draws no pictures (built without cairo)";
    return false;
}

bool DrawSectionPicture(std::vector<DisplayMesh const*> const&, Legend const&, PlotSection const&,
                        PictureText const&, int, int, PngSink const&, std::string& error,
                        ProgressFn const&, PlotView) {
    error = "this build draws no pictures (built without cairo)";
    return false;
}

bool DrawRangePicture(std::vector<DisplayMesh const*> const&, DisplayMesh const&, Legend const&,
                      std::vector<BandSpan> const&, PictureText const&, int, int, PngSink const&,
                      std::string& error, ProgressFn const&, PlotView) {
    error = "this build draws no pictures (built without cairo)";
    return false;
}

}  // namespace vorn_plot
