// The colour plot's files, one after another, each timed.
#include "plot_files.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "html_file.h"
#include "mesh_files.h"
#include "plot_geometry.h"

namespace vorn_demo {
namespace {

// Formats with a fixed number of decimals, so 2.5 becomes "2.500" by default. snprintf cuts text
// that would not fit the buffer.
std::string Fixed(double value, int digits = 3) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

// "the 3 thinnest of 12 bands", "the thinnest of 12 bands", "all 12 bands".
std::string RangeBandsInWords(PlotScene const& scene) {
    // Both band indices are inclusive, hence the 1: bands 0 to 2 count as 3.
    int const count = scene.last_range_band - scene.first_range_band + 1;
    std::string const of = std::to_string(scene.legend.bands) + " bands";
    if (count >= scene.legend.bands) return "all " + of;
    if (count == 1) return "the thinnest of " + of;
    return "the " + std::to_string(count) + " thinnest of " + of;
}

}  // namespace

bool WritePlotFiles(PlotScene const& scene, PlotFileOptions const& options,
                    std::vector<std::string>& written, std::string& error, std::ostream& progress,
                    std::vector<OperationTime>& times) {
    auto path_of = [&options](char const* file) {
        return (std::filesystem::path(options.out_dir) / file).string();
    };
    bool ok = true;
    // `ok` latches the first failure: each later call returns at once, so no further file is
    // started and `error` keeps that first reason. A name joins `written` only after its writer
    // succeeded.
    auto write = [&](char const* file, auto const& writer) {
        if (!ok) return;
        // The callback must have run by the time TimeOperation returns, because `ok` is read right
        // after it.
        TimeOperation(file, progress, times, [&](ProgressState& state) {
            ok = writer(path_of(file), [&state](double fraction) { state.fraction = fraction; });
        });
        if (ok) written.emplace_back(file);
    };

    // Holds pointers into `scene`, not copies, with the filler after the face meshes. A filler
    // with mesh tag 0 counts as absent.
    std::vector<DisplayMesh const*> part;
    for (DisplayMesh const& m : scene.face_meshes)
        part.push_back(&m);
    if (scene.filler.mesh_tag != 0) part.push_back(&scene.filler);

    // A build that cannot draw skips both pictures without failing; the other files are still
    // written.
    if (PicturesAvailable()) {
        PictureText const plot_text{options.title, options.subtitle, "mm"};
        write("thickness.png", [&](std::string const& path, ProgressFn const& report) {
            return DrawThicknessPicture(part, scene.legend, plot_text, options.width,
                                        options.height, path, error, report, options.view);
        });
        // The subtitle's limits run from low to high: the last range band gives the lower one and
        // the first band the upper one, as band indices rise towards thinner walls.
        PictureText const range_text{
            "Range mesh: the thinnest walls",
            options.part_name + ": " + RangeBandsInWords(scene) + ", " +
                Fixed(BandLower(scene.legend, scene.last_range_band)) + " to " +
                Fixed(BandUpper(scene.legend, scene.first_range_band)) + " mm, " +
                std::to_string(scene.range.elements.size()) + " triangles",
            "mm"};
        write("range.png", [&](std::string const& path, ProgressFn const& report) {
            return DrawRangePicture(part, scene.range, scene.legend, scene.first_range_band,
                                    scene.last_range_band, range_text, options.width,
                                    options.height, path, error, report, options.view);
        });
    }

    // Built once and shared by the mesh and table writers below. Its elements point into the
    // meshes of `scene`, which must therefore stay unchanged until the last of them is done.
    PlotGeometry geometry;
    TimeOperation("merge nodes", progress, times,
                  [&](ProgressState&) { geometry = MakePlotGeometry(scene); });
    // Filled by WriteMsh and read by WriteMshOptions, so the mesh file has to come first. Without
    // a filler, for instance, that view is missing from the list and the options must not count
    // it.
    std::vector<std::string> msh_views;
    write("thickness.msh", [&](std::string const& path, ProgressFn const& report) {
        return WriteMsh(path, geometry, msh_views, error, report);
    });
    write("thickness.msh.opt", [&](std::string const& path, ProgressFn const&) {
        return WriteMshOptions(path, scene.legend, msh_views, error);
    });
    write("thickness.vtu", [&](std::string const& path, ProgressFn const& report) {
        return WriteVtu(path, geometry, scene.faces, error, report);
    });
    write("thickness_colormap.json", [&](std::string const& path, ProgressFn const&) {
        return WriteColourMapPreset(path, scene.legend, error);
    });
    write("thickness.csv", [&](std::string const& path, ProgressFn const& report) {
        return WriteValuesCsv(path, geometry, error, report);
    });
    write("faces.csv", [&](std::string const& path, ProgressFn const&) {
        // The area limit is the upper edge of the range's first band, the same value that ends the
        // range picture's subtitle.
        return WriteFacesCsv(path, scene, geometry, BandUpper(scene.legend, scene.first_range_band),
                             error);
    });
    // A copy of the list with the range mesh added for the browser view alone. The pictures above
    // get `part` without it, and the range picture takes the range mesh as its own argument.
    std::vector<DisplayMesh const*> shown = part;
    if (scene.range.mesh_tag != 0) shown.push_back(&scene.range);
    HtmlText const html_text{options.title, options.subtitle, "mm", ViewName(options.view)};
    write("thickness.html", [&](std::string const& path, ProgressFn const& report) {
        return WriteHtml(path, shown, scene.faces, scene.legend, html_text, error, report);
    });
    return ok;
}

}  // namespace vorn_demo
