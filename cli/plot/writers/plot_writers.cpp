// The table of the plot's formats and the writing of all of them as one set.
#include "plot/writers/plot_writers.h"

#include <cstring>
#include <new>

namespace vorn_plot {

// Each defined in the file of its own format (FORMAT_file.cpp).
bool WriteThicknessPicture(PlotModel const&, PlotText const&, FileOut&, std::string&,
                           ProgressFn const&);
bool WriteRangePicture(PlotModel const&, PlotText const&, FileOut&, std::string&,
                       ProgressFn const&);
bool WriteSectionPicture(PlotModel const&, PlotText const&, FileOut&, std::string&,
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
        {"section", "section.png", WriteSectionPicture, true, true},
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

bool Chosen(PlotWriter const& writer, PlotText const& text) {
    if (writer.picture && !PicturesAvailable()) return false;
    return !writer.section_only || text.section.set;
}

namespace {

bool WriteInto(OutFiles& files, PlotWriter const& writer, PlotModel const& model,
               PlotText const& text, std::string& error, ProgressFn const& progress) {
    FileOut& out = files.Begin(writer.file);
    std::string own;
    bool const wrote = writer.write(model, text, out, own, progress);
    // A file that could not be made or written says so first; it is the likelier cause.
    if (!out.Close(error)) return false;
    if (!wrote) error = own;
    return wrote;
}

}  // namespace

bool WritePlotFiles(PlotModel const& model, PlotText const& text, std::string const& folder,
                    std::vector<std::string>& written, std::string& error, std::ostream& progress,
                    std::vector<OperationTime>& times) {
    OutFiles files(folder);
    std::vector<std::string> names;
    for (PlotWriter const& writer : PlotWriters()) {
        if (!Chosen(writer, text)) continue;
        bool ok = false;
        TimeOperation(writer.file, progress, times, [&](ProgressState& state) {
            ok = WriteInto(files, writer, model, text, error,
                           [&state](double fraction) { state.fraction = fraction; });
        });
        if (!ok) return false;
        names.emplace_back(writer.file);
    }
    if (!files.Commit(error)) return false;
    written.insert(written.end(), names.begin(), names.end());
    return true;
}

bool WritePlotFile(PlotWriter const& writer, PlotModel const& model, PlotText const& text,
                   std::string const& folder, std::string& error) {
    OutFiles files(folder);
    return WriteInto(files, writer, model, text, error, {}) && files.Commit(error);
}

}  // namespace vorn_plot
