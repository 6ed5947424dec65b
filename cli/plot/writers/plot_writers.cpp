// The table of the plot's formats and the writing of all of them as one set.
#include "plot/writers/plot_writers.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <sstream>

#include "plot/side_by_side.h"

namespace vorn_plot {

// Each defined in the file of its own format (FORMAT_file.cpp).
bool WriteThicknessPicture(PlotModel const&, PlotText const&, FileOut&, std::string&,
                           ProgressFn const&);
bool WriteRangePicture(PlotModel const&, PlotText const&, FileOut&, std::string&,
                       ProgressFn const&);
bool WriteMsh(PlotModel const&, PlotText const&, FileOut&, std::string&, ProgressFn const&);
bool WriteMshOptions(PlotModel const&, PlotText const&, FileOut&, std::string&, ProgressFn const&);
bool WriteVtu(PlotModel const&, PlotText const&, FileOut&, std::string&, ProgressFn const&);
bool WriteColourMapPreset(PlotModel const&, PlotText const&, FileOut&, std::string&,
                          ProgressFn const&);
bool WriteValuesCsv(PlotModel const&, PlotText const&, FileOut&, std::string&, ProgressFn const&);
bool WriteFacesCsv(PlotModel const&, PlotText const&, FileOut&, std::string&, ProgressFn const&);
bool WriteHtml(PlotModel const&, PlotText const&, FileOut&, std::string&, ProgressFn const&);

std::vector<PlotWriter> const& PlotWriters() {
    static std::vector<PlotWriter> const writers = {
        {"picture", "thickness.png", WriteThicknessPicture, true},
        {"range-picture", "range.png", WriteRangePicture, true},
        {"msh", "thickness.msh", WriteMsh, false},
        {"msh-options", "thickness.msh.opt", WriteMshOptions, false},
        {"vtu", "thickness.vtu", WriteVtu, false},
        {"colour-map", "thickness_colormap.json", WriteColourMapPreset, false},
        {"values", "thickness.csv", WriteValuesCsv, false},
        {"faces", "faces.csv", WriteFacesCsv, false},
        {"html", "thickness.html", WriteHtml, false},
    };
    return writers;
}

PlotWriter const* FindPlotWriter(std::string const& file) {
    for (PlotWriter const& writer : PlotWriters())
        if (file == writer.file) return &writer;
    return nullptr;
}

namespace {

bool WriteInto(FileOut& out, PlotWriter const& writer, PlotModel const& model, PlotText const& text,
               std::string& error, ProgressFn const& progress) {
    std::string own;
    bool const wrote = writer.write(model, text, out, own, progress);
    // A file that could not be made or written says so first; it is the likelier cause.
    if (!out.Close(error)) return false;
    if (!wrote) error = own;
    return wrote;
}

}  // namespace

int WriterThreads() {
    return std::min(kWritersAtOnce, PlotThreads());
}

bool WritePlotFiles(PlotModel const& model, PlotText const& text, std::string const& folder,
                    std::vector<std::string>& written, std::string& error, std::ostream& progress,
                    std::vector<OperationTime>& times, int threads) {
    std::vector<PlotWriter const*> chosen;
    for (PlotWriter const& writer : PlotWriters())
        if (!writer.picture || PicturesAvailable()) chosen.push_back(&writer);

    // Each writer has a temporary file, a progress text and a time of its own, so that the files
    // and the summary are the same whatever order the writers end in.
    OutFiles files(folder);
    std::vector<FileOut*> outs;
    for (PlotWriter const* writer : chosen)
        outs.push_back(&files.Begin(writer->file));
    std::vector<std::ostringstream> lines(chosen.size());
    std::vector<std::vector<OperationTime>> own_times(chosen.size());
    std::vector<std::string> errors(chosen.size());
    std::vector<char> wrote(chosen.size(), 0);
    std::atomic<std::size_t> done{0};
    std::vector<OperationTime> whole;
    TimeOperation("files side by side", progress, whole, [&](ProgressState& state) {
        RunSideBySide(chosen.size(), threads > 0 ? threads : WriterThreads(), [&](std::size_t i) {
            TimeOperation(chosen[i]->file, lines[i], own_times[i], [&](ProgressState& own) {
                wrote[i] = WriteInto(*outs[i], *chosen[i], model, text, errors[i],
                                     [&own](double fraction) { own.fraction = fraction; });
            });
            state.fraction = double(++done) / double(chosen.size());
        });
    });
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        progress << lines[i].str();
        times.insert(times.end(), own_times[i].begin(), own_times[i].end());
    }
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        if (wrote[i]) continue;
        error = errors[i];
        return false;
    }
    if (!files.Commit(error)) return false;
    for (PlotWriter const* writer : chosen)
        written.emplace_back(writer->file);
    return true;
}

bool WritePlotFile(PlotWriter const& writer, PlotModel const& model, PlotText const& text,
                   std::string const& folder, std::string& error) {
    OutFiles files(folder);
    return WriteInto(files.Begin(writer.file), writer, model, text, error, {}) &&
           files.Commit(error);
}

}  // namespace vorn_plot
