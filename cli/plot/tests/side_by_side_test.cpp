// Tests of the work run side by side: every task once, the first failure told, and the plot's
// files byte for byte the same whether the writers run one by one or together, on any number of
// threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "plot/pictures/plot_pictures.h"
#include "plot/plot_model.h"
#include "plot/side_by_side.h"
#include "plot/writers/plot_writers.h"
#include "scene_building.h"

namespace {

using vorn_plot::DisplayElement;
using vorn_plot::DisplayMesh;
using vorn_plot::MeshRole;
using Point = std::array<double, 3>;
using vorn_plot_test::FreshFolder;

// A wavy grid of `n` x `n` squares, each two triangles, on face `tag`; the values vary over it
// and one corner in 50 has no result.
DisplayMesh Grid(unsigned int tag, int n, double z) {
    // A grid of n squares a side has (n + 1) x (n + 1) points and 2 n x n triangles: for n = 70
    // that is 5041 points and 9800 triangles.
    DisplayMesh mesh;
    mesh.role = MeshRole::Face;
    mesh.name = "face " + std::to_string(tag);
    mesh.mesh_tag = 100 + tag;
    mesh.face_tag = tag;
    mesh.decor_tag = 200 + tag;
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            // Both faces share the edge x = 0 ... n at y = 0, so that nodes merge across faces.
            double const y = tag % 2 == 0 ? -double(j) : double(j);
            // The wave grows with the row and is zero at j = 0, so that edge stays exactly at
            // height z. The product is already a double when it is divided by n, so j / n is not
            // cut to a whole number.
            mesh.points.push_back({double(i), y, z + 0.3 * std::sin(0.2 * i) * j / n});
            mesh.point_labels.push_back(static_cast<int>(mesh.points.size()));
        }
    }
    // Gives the index of a grid point in the order the loops above stored them, n + 1 to a row.
    // For n = 70, point (3, 2) is 2 * 71 + 3 = 145.
    auto at = [n](int i, int j) { return j * (n + 1) + i; };
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            for (int half = 0; half < 2; ++half) {
                DisplayElement e;
                e.label = static_cast<int>(mesh.elements.size()) + 1;
                // The factor leaves room for 99999 labels before the tags of one mesh run into
                // those of the next. Mesh 101 starts at 10100001.
                e.tag = mesh.mesh_tag * 100000 + static_cast<unsigned int>(e.label);
                e.face_tag = tag;
                e.node_count = 3;
                // Both halves share the diagonal from (i, j) to (i + 1, j + 1) and go round in the
                // same order. The fourth corner is a filler, since node_count is 3.
                e.corners = half == 0
                                ? std::array<int, 4>{at(i, j), at(i + 1, j), at(i + 1, j + 1), 0}
                                : std::array<int, 4>{at(i, j), at(i + 1, j + 1), at(i, j + 1), 0};
                for (int k = 0; k < 3; ++k) {
                    Point p = mesh.points[static_cast<std::size_t>(e.corners[k])];
                    // The value depends only on the point and the face, so triangles that meet at
                    // a point agree there. At (10, -20) on face 2 it is 1 + 0.5 + 0.6 + 0.002 =
                    // 2.102. The absolute value is needed because faces with an even tag run
                    // towards negative y.
                    e.values[k] = 1.0 + 0.05 * p[0] + 0.03 * std::fabs(p[1]) + 0.001 * tag;
                }
                // Every fiftieth triangle loses the value at its second node, which makes 196 of
                // the 9800 in a grid of 70.
                if (e.label % 50 == 0) e.values[1] = std::numeric_limits<double>::quiet_NaN();
                mesh.elements.push_back(e);
            }
        }
    }
    return mesh;
}
// Two grids large enough that the grid's data takes many compressed blocks and the pictures many
// bands, a range mesh of every third triangle of the first face and a filler strip.
vorn_plot::PlotScene LargerScene() {
    vorn_plot::PlotScene scene;
    scene.faces = {{1, "floor"}, {2, "wall"}};
    scene.face_meshes = {Grid(1, 70, 0.0), Grid(2, 70, 0.5)};
    // This is a reference into the vector, so no mesh may be added to face_meshes while it is in
    // use.
    DisplayMesh const& first = scene.face_meshes[0];
    // The whole mesh is copied for its points: the elements added below keep their corner indices,
    // which fit only this list of points. Role, name, tags and elements are then replaced.
    scene.range = first;
    scene.range.role = MeshRole::Range;
    scene.range.name = "range mesh";
    scene.range.mesh_tag = 300;
    scene.range.decor_tag = 301;
    scene.range.face_tag = 0;
    scene.range.elements.clear();
    for (std::size_t e = 0; e < first.elements.size(); e += 3) {
        scene.range.elements.push_back(first.elements[e]);
        // This list runs parallel to the range mesh's elements. Entry k is the tag of the face
        // element that range element k was copied from, so both must be added together.
        scene.range_face_elements.push_back(first.elements[e].tag);
    }
    scene.filler.role = MeshRole::Filler;
    scene.filler.name = "filler mesh";
    scene.filler.mesh_tag = 400;
    scene.filler.points = {{0, 0, -1}, {10, 0, -1}, {10, 5, -1}, {0, 5, -1}};
    scene.filler.point_labels = {1, 2, 3, 4};
    DisplayElement quad;
    quad.tag = 40001;
    quad.label = 1;
    quad.node_count = 4;
    quad.corners = {0, 1, 2, 3};
    quad.values = {2, 2, 2, 2};
    scene.filler.elements = {quad};
    scene.legend = vorn_plot::MakeLegend(1.0, 5.0);
    return scene;
}

// The map orders the files by name, so the order in which the folder lists them has no effect on a
// comparison.
std::map<std::string, std::string> FilesIn(std::string const& folder) {
    std::map<std::string, std::string> files;
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = vorn_plot_test::Read(entry.path().string());
    return files;
}

vorn_plot::PlotText SmallPictures() {
    vorn_plot::PlotText text;
    text.subtitle = "two grids";
    text.width = 640;
    text.height = 400;
    text.section = vorn_plot::PlotSection{true, 0, 5.0};  // so that every writer of the table runs
    return text;
}

// The files of the whole set written side by side on `threads` threads, every part of the work
// (merge, blocks, bands) on as many.
std::map<std::string, std::string> AllFiles(int threads) {
    // The thread count is kept outside this function, so it is set before the model is made, for
    // the merge to use it too. It is put back to 0 below so that it does not carry over into the
    // next test.
    vorn_plot::SetPlotThreads(threads);
    auto const model = vorn_plot::MakePlotModel(LargerScene());
    std::string const folder = FreshFolder("side-by-side-" + std::to_string(threads));
    std::vector<std::string> written;
    std::vector<vorn_plot::OperationTime> times;
    std::string error;
    std::ostringstream progress;
    EXPECT_TRUE(vorn_plot::WritePlotFiles(vorn_plot::EveryWriter(), *model, SmallPictures(), folder,
                                          written, error, progress, times, threads))
        << error;
    vorn_plot::SetPlotThreads(0);
    // One time is recorded per file. The loop below still stops at the shorter list, because a
    // failed EXPECT does not end the function.
    EXPECT_EQ(written.size(), times.size());
    for (std::size_t i = 0; i < written.size() && i < times.size(); ++i)
        EXPECT_EQ(written[i], times[i].name);  // in the table's order, whatever ended first
    return FilesIn(folder);
}

TEST(SideBySideTest, RunsEveryTaskOnceOnAnyNumberOfThreads) {
    for (int threads : {1, 2, 7, 64}) {
        // The counters are atomic because tasks on different threads may write at the same moment.
        // Each has to end at exactly 1: a 0 is a task left out, a 2 one that ran twice.
        std::vector<std::atomic<int>> runs(1000);
        vorn_plot::RunSideBySide(runs.size(), threads, [&](std::size_t i) { ++runs[i]; });
        for (std::size_t i = 0; i < runs.size(); ++i)
            ASSERT_EQ(runs[i].load(), 1) << "task " << i << " on " << threads << " threads";
    }
}

TEST(SideBySideTest, TheLowestFailingTaskIsToldOnceEveryTaskHasRun) {
    std::atomic<int> ran{0};
    try {
        // Two tasks fail, and 31 may well fail first in time, yet the one told must be 7. The
        // count goes up before the throw, so failed tasks are counted as well.
        vorn_plot::RunSideBySide(40, 4, [&](std::size_t i) {
            ++ran;
            if (i == 7 || i == 31) throw std::runtime_error("task " + std::to_string(i));
        });
        // Reached only when the call swallowed the failure. The handler below also shows that the
        // exception arrives with its own type and text.
        FAIL() << "no exception";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "task 7");
    }
    // All 40 ran, so a failure does not stop the tasks that have not started yet.
    EXPECT_EQ(ran.load(), 40);
}

TEST(SideBySideTest, TheFilesAreTheSameOneByOneAndSideBySideOnAnyNumberOfThreads) {
    std::map<std::string, std::string> const serial = AllFiles(1);
    std::size_t expected = 0;
    // Counts the writers that these options choose. Comparing the reference set with it first
    // makes sure that two sets missing the same file cannot pass as equal.
    for (vorn_plot::PlotWriter const& writer : vorn_plot::PlotWriters())
        expected += vorn_plot::Chosen(writer, SmallPictures()) ? 1 : 0;
    ASSERT_EQ(serial.size(), expected);
    for (int threads : {2, 5, 16}) {
        std::map<std::string, std::string> const together = AllFiles(threads);
        ASSERT_EQ(together.size(), serial.size());
        for (auto const& [name, bytes] : serial) {
            auto const found = together.find(name);
            ASSERT_NE(found, together.end()) << name;
            // The contents are compared inside EXPECT_TRUE, so that a difference prints the file's
            // name and not two whole binary files.
            EXPECT_TRUE(found->second == bytes) << name << " differs on " << threads << " threads";
        }
    }
    // Each writer alone, through the table, writes the bytes of the set.
    auto const model = vorn_plot::MakePlotModel(LargerScene());
    std::string const folder = FreshFolder("one-by-one");
    for (vorn_plot::PlotWriter const& writer : vorn_plot::PlotWriters()) {
        if (!vorn_plot::Chosen(writer, SmallPictures())) continue;
        std::string error;
        ASSERT_TRUE(vorn_plot::WritePlotFile(writer, *model, SmallPictures(), folder, error))
            << error;
    }
    // A file missing here makes `at` throw below, which fails the test as surely as a difference
    // would.
    std::map<std::string, std::string> const alone = FilesIn(folder);
    for (auto const& [name, bytes] : serial)
        EXPECT_TRUE(alone.at(name) == bytes) << name << " differs written alone";
}

TEST(SideBySideTest, AFailureLeavesNothingInPlaceAndNamesTheFirstFileOfTheTable) {
    auto const model = vorn_plot::MakePlotModel(LargerScene());
    // The folder "gone" is never created, only its parent, so each writer fails when it tries to
    // put its file there.
    std::string const folder = FreshFolder("failing") + "/gone";
    std::vector<std::string> written;
    std::vector<vorn_plot::OperationTime> times;
    std::string error;
    std::ostringstream progress;
    EXPECT_FALSE(vorn_plot::WritePlotFiles(vorn_plot::EveryWriter(), *model, SmallPictures(),
                                           folder, written, error, progress, times, 4));
    EXPECT_TRUE(written.empty());
    // The failure told is that of the first writer that runs. This is the table's first row,
    // unless that row is a picture and this build cannot draw pictures; then it is thickness.msh.
    std::string const first =
        vorn_plot::PlotWriters().front().picture && !vorn_plot::PicturesAvailable()
            ? "thickness.msh"
            : vorn_plot::PlotWriters().front().file;
    EXPECT_NE(error.find(folder + "/" + first), std::string::npos) << error;
    // Writers must not create a missing folder on their own.
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// The files of the set written from a model made with its scene only, its geometry made by the
// step WritePlotFiles runs beside the writers that need none, on `threads` threads.
std::map<std::string, std::string> FilesWithGeometryBeside(int threads) {
    vorn_plot::SetPlotThreads(threads);
    vorn_plot::PlotModel model;
    model.scene = LargerScene();
    std::string const folder = FreshFolder("geometry-beside-" + std::to_string(threads));
    std::vector<std::string> written;
    std::vector<vorn_plot::OperationTime> times;
    std::string error;
    std::ostringstream progress;
    // The step keeps a reference to the model and fills in its geometry while WritePlotFiles is
    // running. The model must therefore outlive the call, and writers that read the geometry have
    // to wait until the step is done.
    vorn_plot::GeometryStep const merge = [&model](std::ostream& lines,
                                                   std::vector<vorn_plot::OperationTime>& merged) {
        lines << "merging\n";
        model.geometry = vorn_plot::MakePlotGeometry(model.scene);
        // The time is a dummy, as only the entry's name and its place at the front are checked
        // below.
        merged.push_back({"merge nodes", 0.0});
    };
    EXPECT_TRUE(vorn_plot::WritePlotFiles(vorn_plot::EveryWriter(), model, SmallPictures(), folder,
                                          written, error, progress, times, merge, threads))
        << error;
    vorn_plot::SetPlotThreads(0);
    // The step's lines come before any writer's; a line of the whole set may come before them.
    std::string const lines = progress.str();
    std::size_t const merging = lines.find("merging\n");
    EXPECT_NE(merging, std::string::npos);
    for (std::string const& name : written)
        EXPECT_GT(lines.find(name), merging) << name;
    EXPECT_EQ(times.size(), written.size() + 1);
    EXPECT_EQ(times.empty() ? std::string() : times.front().name, "merge nodes");
    // The times are shifted by one against the files because the step's own entry stands first:
    // written[0] belongs to times[1].
    for (std::size_t i = 0; i < written.size() && i + 1 < times.size(); ++i)
        EXPECT_EQ(written[i], times[i + 1].name);  // in the table's order, whatever ended first
    return FilesIn(folder);
}

TEST(SideBySideTest, TheFilesAreTheSameWithTheGeometryMadeBesideTheWriters) {
    std::map<std::string, std::string> const first = AllFiles(1);
    ASSERT_FALSE(first.empty());
    // One thread is the hard case for the order: nothing can run beside the step, and yet the
    // geometry has to be there before the first writer that reads it.
    for (int threads : {1, 2, 3, 16}) {
        std::map<std::string, std::string> const beside = FilesWithGeometryBeside(threads);
        ASSERT_EQ(beside.size(), first.size()) << threads << " threads";
        for (auto const& [name, bytes] : first)
            EXPECT_TRUE(beside.at(name) == bytes)
                << name << " differs on " << threads << " threads";
    }
}

// What a row's `scene_only` promises: the writer's bytes are the same without any geometry.
TEST(SideBySideTest, TheWritersOfTheSceneAloneReadNoGeometry) {
    auto const full = vorn_plot::MakePlotModel(LargerScene());
    // The bare model has the same scene but a geometry that nobody filled in. A writer marked
    // scene_only that reads it after all would give other bytes than with the full model.
    vorn_plot::PlotModel bare;
    bare.scene = LargerScene();
    std::string const with = FreshFolder("with-geometry");
    std::string const without = FreshFolder("without-geometry");
    int scene_only = 0;
    for (vorn_plot::PlotWriter const& writer : vorn_plot::PlotWriters()) {
        if (!writer.scene_only || !vorn_plot::Chosen(writer, SmallPictures())) continue;
        std::string error;
        ASSERT_TRUE(vorn_plot::WritePlotFile(writer, *full, SmallPictures(), with, error)) << error;
        ASSERT_TRUE(vorn_plot::WritePlotFile(writer, bare, SmallPictures(), without, error))
            << error;
        ++scene_only;
    }
    // Without a lower bound the test would pass even when no row carried the mark and nothing had
    // been compared.
    EXPECT_GE(scene_only, 2) << "the colour map and the page at least";
    std::map<std::string, std::string> const made = FilesIn(with);
    std::map<std::string, std::string> const bare_made = FilesIn(without);
    ASSERT_EQ(made.size(), static_cast<std::size_t>(scene_only));
    for (auto const& [name, bytes] : made)
        EXPECT_TRUE(bare_made.at(name) == bytes) << name << " reads the geometry";
}

TEST(SideBySideTest, AGeometryStepThatThrowsPassesThroughAndLeavesNothingInPlace) {
    for (int threads : {1, 4}) {
        vorn_plot::PlotModel model;
        model.scene = LargerScene();
        std::string const folder = FreshFolder("geometry-fails");
        std::vector<std::string> written;
        std::vector<vorn_plot::OperationTime> times;
        std::string error;
        std::ostringstream progress;
        vorn_plot::GeometryStep const fails =
            [](std::ostream&, std::vector<vorn_plot::OperationTime>&) { throw std::bad_alloc(); };
        // The exception has to come out as std::bad_alloc and not as a text in `error`, because a
        // caller can tell that memory ran out only by the type.
        EXPECT_THROW(
            vorn_plot::WritePlotFiles(vorn_plot::EveryWriter(), model, SmallPictures(), folder,
                                      written, error, progress, times, fails, threads),
            std::bad_alloc)
            << threads << " threads";
        EXPECT_TRUE(written.empty());
        // Here the folder exists, unlike in the failing test above. Writers that need no geometry
        // may have finished beside the step, and their files must not be left behind either.
        EXPECT_TRUE(FilesIn(folder).empty()) << threads << " threads";
    }
}

}  // namespace
