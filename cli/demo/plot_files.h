// Every file of a colour plot written into one out folder: the pictures (when the build can
// draw), the mesh files for gmsh and ParaView, the browser view and the values as tables.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "colour_plot_run.h"
#include "plot_pictures.h"
#include "progress.h"

namespace vorn_demo {

struct PlotFileOptions {
    std::string out_dir = "out";  ///< must exist and be writable
    int width = 1600;             ///< of the pictures, in pixels
    int height = 1000;
    PlotView view = PlotView::Iso;
    /// The thickness picture's title and subtitle, e.g. "Wall thickness" and what the part is.
    std::string title = "Wall thickness";
    std::string subtitle;
    /// What the range picture's subtitle calls the part, e.g. "Moulded tray".
    std::string part_name = "The part";
};

/// Writes the files of `scene` into `options.out_dir`, appending each file's name to `written`
/// as it is done. The bands and range are the scene's legend. Returns false with the reason
/// (naming the file and the system's reason) in `error` at the first file that cannot be
/// written; the files written before it stay.
bool WritePlotFiles(PlotScene const& scene, PlotFileOptions const& options,
                    std::vector<std::string>& written, std::string& error, std::ostream& progress,
                    std::vector<OperationTime>& times);

}  // namespace vorn_demo
