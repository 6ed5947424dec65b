// The table of the plot's formats and the writing of all of them as one set.
#include "plot/writers/plot_writers.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "message_quote.h"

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
bool WriteGlb(PlotModel const&, PlotText const&, FileOut&, std::string&, ProgressFn const&);
bool WritePly(PlotModel const&, PlotText const&, FileOut&, std::string&, ProgressFn const&);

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
        {"glb", "thickness.glb", WriteGlb, false},
        {"ply", "thickness.ply", WritePly, false},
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

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trimmed(std::string const& text) {
    std::size_t const first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The endings of a file's name, after its first dot: "msh" and "opt" of "thickness.msh.opt".
std::vector<std::string> EndingsOf(std::string const& file) {
    std::vector<std::string> endings;
    for (std::size_t dot = file.find('.'); dot != std::string::npos;) {
        std::size_t const next = file.find('.', dot + 1);
        endings.push_back(Lower(file.substr(dot + 1, next - dot - 1)));
        dot = next;
    }
    return endings;
}

// Whether `name` (lower case) names `writer`: its name, its file or one of its file's endings.
bool Names(std::string const& name, PlotWriter const& writer) {
    std::vector<std::string> const endings = EndingsOf(writer.file);
    return name == Lower(writer.name) || name == Lower(writer.file) ||
           std::find(endings.begin(), endings.end(), name) != endings.end();
}

}  // namespace

std::string PlotFileChoices() {
    std::string text;
    std::vector<std::string> endings;
    for (PlotWriter const& writer : PlotWriters()) {
        text += (text.empty() ? "" : ", ") + std::string(writer.name) + " (" + writer.file + ")";
        for (std::string const& ending : EndingsOf(writer.file))
            if (std::find(endings.begin(), endings.end(), ending) == endings.end())
                endings.push_back(ending);
    }
    text += "; or an ending:";
    for (std::size_t i = 0; i < endings.size(); ++i)
        text += (i == 0 ? " " : ", ") + endings[i];
    return text;
}

bool ChooseWriters(std::string const& list, std::vector<PlotWriter const*>& chosen,
                   std::string& error) {
    std::vector<bool> named(PlotWriters().size(), list.empty());
    for (std::size_t start = 0; !list.empty() && start <= list.size();) {
        std::size_t const comma = std::min(list.find(',', start), list.size());
        std::string const name = Lower(Trimmed(list.substr(start, comma - start)));
        bool known = false;
        for (std::size_t w = 0; w < PlotWriters().size(); ++w) {
            if (name.empty() || !Names(name, PlotWriters()[w])) continue;
            named[w] = true;
            known = true;
        }
        if (!known) {
            error = "unknown name " +
                    vorn_cli::QuoteForMessage(Trimmed(list.substr(start, comma - start))) +
                    "; the names are " + PlotFileChoices();
            return false;
        }
        start = comma + 1;
    }
    chosen.clear();
    for (std::size_t w = 0; w < PlotWriters().size(); ++w)
        if (named[w]) chosen.push_back(&PlotWriters()[w]);
    return true;
}

std::vector<std::string> FilesLeftOut(std::vector<PlotWriter const*> const& chosen,
                                      PlotText const& text) {
    std::vector<std::string> left;
    for (PlotWriter const& writer : PlotWriters())
        if (Chosen(writer, text) &&
            std::find(chosen.begin(), chosen.end(), &writer) == chosen.end())
            left.emplace_back(writer.file);
    return left;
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

bool WritePlotFiles(std::vector<PlotWriter const*> const& writers, PlotModel const& model,
                    PlotText const& text, std::string const& folder,
                    std::vector<std::string>& written, std::string& error, std::ostream& progress,
                    std::vector<OperationTime>& times) {
    OutFiles files(folder);
    std::vector<std::string> names;
    for (PlotWriter const* chosen : writers) {
        PlotWriter const& writer = *chosen;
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
