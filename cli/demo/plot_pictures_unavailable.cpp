// The pictures in a build without cairo: the demo writes its mesh files and says that it drew
// no pictures.
#include "plot_pictures.h"

namespace vorn_demo {

bool PicturesAvailable() {
    return false;
}

bool DrawThicknessPicture(std::vector<DisplayMesh const*> const&, Legend const&, PictureText const&,
                          int, int, std::string const&, std::string& error, ProgressFn const&,
                          PlotView) {
    error = "this build draws no pictures (built without cairo)";
    return false;
}

bool DrawRangePicture(std::vector<DisplayMesh const*> const&, DisplayMesh const&, Legend const&,
                      int, int, PictureText const&, int, int, std::string const&,
                      std::string& error, ProgressFn const&, PlotView) {
    error = "this build draws no pictures (built without cairo)";
    return false;
}

}  // namespace vorn_demo
