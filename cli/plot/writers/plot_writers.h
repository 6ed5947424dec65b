// The plot's output formats: every writer takes the one plot model and a file being written, and
// one table lists them with the file each makes. A new format is one writer's file and one row of
// the table (plot_writers.cpp).
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "plot/pictures/plot_pictures.h"
#include "plot/plot_model.h"
#include "plot/progress.h"
#include "plot/writers/file_out.h"

namespace vorn_plot {

/// What the files say about the plot beside the model, and how the pictures are drawn.
struct PlotText {
    /// The thickness picture's and the page's title and subtitle, e.g. "Wall thickness" and what
    /// the part is.
    std::string title = "Wall thickness";
    std::string subtitle;
    /// What the range picture's subtitle calls the part, e.g. "Moulded tray".
    std::string part_name = "The part";
    std::string units = "mm";
    int width = 1600;  ///< of the pictures, in pixels
    int height = 1000;
    PlotView view = PlotView::Iso;
    /// The section picture's plane, in mm; the picture is written only when it is set.
    PlotSection section;
};

/// Writes `model` into `out`. Returns false with the reason in `error` for a failure of its own
/// (a picture size refused, a machine the format cannot be written on); a failure to write the
/// file is kept by `out` and told when it is closed.
using PlotWriterFn = bool (*)(PlotModel const& model, PlotText const& text, FileOut& out,
                              std::string& error, ProgressFn const& progress);

/// One output format.
struct PlotWriter {
    char const* name;  ///< the format's short name, e.g. "msh", as an option would choose it
    char const* file;  ///< the file it writes in the out folder, e.g. "thickness.msh"
    PlotWriterFn write;
    bool picture;  ///< drawn with cairo: left out where the build has none
    /// Written only when the plot is given a section (PlotText::section).
    bool section_only = false;
    /// Reads only the model's scene, never its geometry: it may be written while the geometry
    /// is being made (WritePlotFiles' `make_geometry`).
    bool scene_only = false;
};

/// Every format, in the order the files are written.
std::vector<PlotWriter> const& PlotWriters();

/// The format that writes `file`, or null.
PlotWriter const* FindPlotWriter(std::string const& file);

/// The formats that `list` names, in the table's order, each once; an empty list names every
/// one. `list` is comma-separated, and each name (in any case, spaces around it ignored) is a
/// format's name (`range-picture`), its file's name (`range.png`) or an ending of file names,
/// which names every file with that ending: `png` both pictures, `csv` both tables, `msh` the
/// mesh and its option file `thickness.msh.opt` (gmsh reads the option file with the mesh).
/// Returns false with one line in `error` for a name that is none of these (an empty one
/// included): the name, quoted, and the names there are (PlotFileChoices).
bool ChooseWriters(std::string const& list, std::vector<PlotWriter const*>& chosen,
                   std::string& error);

/// Every row of the table, in its order: what an empty --files list chooses.
std::vector<PlotWriter const*> EveryWriter();

/// The names ChooseWriters takes, for a message or a help text: "picture (thickness.png),
/// range-picture (range.png), ...; or an ending: png, msh, ...".
std::string PlotFileChoices();

/// Whether WritePlotFiles writes `writer` for a plot of `text`: every writer this build can
/// write, the section picture only when a section is given.
bool Chosen(PlotWriter const& writer, PlotText const& text);

/// The files of the table that a plot of `text` would have (Chosen) and `chosen` leaves out, in
/// the table's order.
std::vector<std::string> FilesLeftOut(std::vector<PlotWriter const*> const& chosen,
                                      PlotText const& text);

/// The writers that run at once by default: a few, since each one's own work runs on all
/// cores already (PlotThreads) and each holds its own data while it works.
constexpr int kWritersAtOnce = 3;

/// kWritersAtOnce, or PlotThreads() where that is fewer.
int WriterThreads();

/// Writes the formats of `writers` (rows of the table) that are Chosen for `text` into `folder`
/// (made and checked already), side by side on up to `threads` threads (WriterThreads() when 0 or
/// less), each into a temporary file of its own, so that the bytes are the same for any number.
/// Each is timed into `times`, in the table's order, and its progress lines reach `progress` in
/// that order once all have ended (a line for the whole set tells how far it has come meanwhile).
/// The files are renamed into place only once all are written: on failure nothing of this run
/// replaces a file there. Appends the files' names to `written` once they are in place. Returns
/// false with the reason (naming the file, quoted, and the system's reason) of the first file in
/// the table's order that cannot be written. An exception of a writer (std::bad_alloc) passes
/// through once every writer has ended.
bool WritePlotFiles(std::vector<PlotWriter const*> const& writers, PlotModel const& model,
                    PlotText const& text, std::string const& folder,
                    std::vector<std::string>& written, std::string& error, std::ostream& progress,
                    std::vector<OperationTime>& times, int threads = 0);

/// Makes the model's geometry; its progress lines go to the stream and its time to the list given.
using GeometryStep = std::function<void(std::ostream& progress, std::vector<OperationTime>& times)>;

/// WritePlotFiles on a model whose geometry `make_geometry` makes (a model made with its scene
/// only): the step runs first, on a thread of its own beside the `threads` writers at once
/// (WriterThreads() when 0 or less), and beside it the writers whose row says `scene_only`; the
/// others start once it has ended, so that the bytes are those of a model made first. Its progress
/// lines and times come before the writers'. When the step throws, no writer that needs the
/// geometry writes, and the exception passes through once every writer has ended.
bool WritePlotFiles(std::vector<PlotWriter const*> const& writers, PlotModel const& model,
                    PlotText const& text, std::string const& folder,
                    std::vector<std::string>& written, std::string& error, std::ostream& progress,
                    std::vector<OperationTime>& times, GeometryStep const& make_geometry,
                    int threads = 0);

/// Writes the one format `writer` of `model` into `folder`, as WritePlotFiles writes each.
bool WritePlotFile(PlotWriter const& writer, PlotModel const& model, PlotText const& text,
                   std::string const& folder, std::string& error);

}  // namespace vorn_plot
