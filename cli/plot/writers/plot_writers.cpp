// The table of the plot's formats and the writing of all of them as one set.
#include "plot/writers/plot_writers.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <sstream>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "plot/side_by_side.h"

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
        {"picture", "thickness.png", WriteThicknessPicture, true, false, true},
        {"range-picture", "range.png", WriteRangePicture, true, false, true},
        {"section", "section.png", WriteSectionPicture, true, true, true},
        {"msh", "thickness.msh", WriteMsh, false},
        {"msh-options", "thickness.msh.opt", WriteMshOptions, false},
        {"vtu", "thickness.vtu", WriteVtu, false},
        {"colour-map", "thickness_colormap.json", WriteColourMapPreset, false, false, true},
        {"values", "thickness.csv", WriteValuesCsv, false},
        {"faces", "faces.csv", WriteFacesCsv, false},
        {"html", "thickness.html", WriteHtml, false, false, true},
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

std::vector<PlotWriter const*> EveryWriter() {
    std::vector<PlotWriter const*> every;
    for (PlotWriter const& writer : PlotWriters())
        every.push_back(&writer);
    return every;
}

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

// Hands the pages a finished writer freed back to the system. Without it glibc keeps them in the
// writer thread's arena (its mmap threshold has risen to the size of the buffers freed before),
// so that the writers' data pile up: at a million triangles it takes the command's peak from 1.16
// to 1.22 GB down to 0.98 to 1.04 GB.
void ReturnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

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

bool WritePlotFiles(std::vector<PlotWriter const*> const& writers, PlotModel const& model,
                    PlotText const& text, std::string const& folder,
                    std::vector<std::string>& written, std::string& error, std::ostream& progress,
                    std::vector<OperationTime>& times, int threads) {
    return WritePlotFiles(writers, model, text, folder, written, error, progress, times,
                          GeometryStep{}, threads);
}

namespace {

// Whether the model's geometry is made, for the writers that wait for it.
class GeometryGate {
public:
    void Open(bool made) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_made = made;
        m_opened.notify_all();
    }
    /// Waits until it is open; whether the geometry was made.
    bool Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_opened.wait(lock, [this] { return m_open; });
        return m_made;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
    bool m_made = false;
};

// At most so many writers at once.
class WriterSlots {
public:
    explicit WriterSlots(int count) : m_free(std::max(1, count)) {}

    /// Holds a slot while it lives, waiting for one to be free.
    class Held {
    public:
        explicit Held(WriterSlots& slots) : m_slots(slots) {
            std::unique_lock<std::mutex> lock(m_slots.m_mutex);
            m_slots.m_freed.wait(lock, [this] { return m_slots.m_free > 0; });
            --m_slots.m_free;
        }
        ~Held() {
            std::lock_guard<std::mutex> lock(m_slots.m_mutex);
            ++m_slots.m_free;
            m_slots.m_freed.notify_one();
        }
        Held(Held const&) = delete;
        Held& operator=(Held const&) = delete;

    private:
        WriterSlots& m_slots;
    };

private:
    std::mutex m_mutex;
    std::condition_variable m_freed;
    int m_free;
};

}  // namespace

bool WritePlotFiles(std::vector<PlotWriter const*> const& writers, PlotModel const& model,
                    PlotText const& text, std::string const& folder,
                    std::vector<std::string>& written, std::string& error, std::ostream& progress,
                    std::vector<OperationTime>& times, GeometryStep const& make_geometry,
                    int threads) {
    std::vector<PlotWriter const*> chosen;
    for (PlotWriter const* writer : writers)
        if (Chosen(*writer, text)) chosen.push_back(writer);

    // Task 0 makes the geometry where there is a step; the writers that need no geometry come
    // next, so that they are the ones beside it. A writer's place in `chosen` keeps the table's
    // order for its file, lines and time.
    std::size_t const first_writer = make_geometry ? 1 : 0;
    std::vector<std::size_t> order;
    for (bool const scene_only : {true, false})
        for (std::size_t i = 0; i < chosen.size(); ++i)
            if (make_geometry ? chosen[i]->scene_only == scene_only : scene_only)
                order.push_back(i);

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
    std::ostringstream geometry_lines;
    std::vector<OperationTime> geometry_times;
    GeometryGate gate;
    std::atomic<std::size_t> done{0};
    std::vector<OperationTime> whole;
    std::size_t const tasks = first_writer + order.size();
    TimeOperation("files side by side", progress, whole, [&](ProgressState& state) {
        // The step has a thread of its own beside the writers: it is serial, they are not. No
        // more writers run at once than without it, since each holds its own data meanwhile.
        int const at_once = threads > 0 ? threads : WriterThreads();
        WriterSlots slots(at_once);
        RunSideBySide(tasks, at_once + static_cast<int>(first_writer), [&](std::size_t task) {
            if (task < first_writer) {
                try {
                    make_geometry(geometry_lines, geometry_times);
                    ReturnFreedMemory();  // the merge's table of positions
                } catch (...) {
                    gate.Open(false);
                    throw;
                }
                gate.Open(true);
                return;
            }
            std::size_t const i = order[task - first_writer];
            if (make_geometry && !chosen[i]->scene_only && !gate.Wait()) {
                errors[i] = "the mesh's geometry for " + std::string(chosen[i]->file) +
                            " could not be made";
                return;
            }
            WriterSlots::Held const held(slots);
            TimeOperation(chosen[i]->file, lines[i], own_times[i], [&](ProgressState& own) {
                wrote[i] = WriteInto(*outs[i], *chosen[i], model, text, errors[i],
                                     [&own](double fraction) { own.fraction = fraction; });
            });
            ReturnFreedMemory();
            state.fraction = double(++done) / double(chosen.size());
        });
    });
    progress << geometry_lines.str();
    times.insert(times.end(), geometry_times.begin(), geometry_times.end());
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
