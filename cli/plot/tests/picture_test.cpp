// Tests of the pictures: a PNG of the requested size whose plot shows the legend's colours where
// the values put them and more than a background, drawn from a small mesh.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "plot/colour_bands.h"
#include "plot/display_snapshot.h"
#include "plot/pictures/camera.h"
#include "plot/pictures/plot_pictures.h"
#include "plot/tests/picture_reading.h"

namespace {

using namespace vorn_plot_test;

using vorn_plot::BandColour;
using vorn_plot::kBandCount;
using vorn_plot::Rect;
using vorn_plot::Rgb;

// A flat plate 100 x 60 mm in the plane z = 0, its value rising linearly with x from 1 to 4.
vorn_plot::DisplayMesh Plate() {
    vorn_plot::DisplayMesh mesh;
    mesh.name = "plate";
    mesh.mesh_tag = 1;
    mesh.decor_tag = 2;
    int const nx = 30, ny = 18;
    auto value = [](double x) { return 1.0 + 3.0 * x / 100.0; };
    for (int j = 0; j <= ny; ++j) {
        for (int i = 0; i <= nx; ++i) {
            mesh.points.push_back({100.0 * i / nx, 60.0 * j / ny, 0.0});
            mesh.point_labels.push_back(static_cast<int>(mesh.points.size()));
        }
    }
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            int const a = j * (nx + 1) + i;
            for (std::array<int, 3> const& t : {std::array<int, 3>{a, a + 1, a + nx + 2},
                                                std::array<int, 3>{a, a + nx + 2, a + nx + 1}}) {
                vorn_plot::DisplayElement e;
                e.node_count = 3;
                for (int k = 0; k < 3; ++k) {
                    e.corners[k] = t[k];
                    e.values[k] = value(mesh.points[t[k]][0]);
                }
                e.label = static_cast<int>(mesh.elements.size()) + 1;
                mesh.elements.push_back(e);
            }
        }
    }
    return mesh;
}

TEST(ThicknessPictureTest, ShowsEveryBandWhereItsValuesLie) {
    vorn_plot::DisplayMesh const plate = Plate();
    vorn_plot::Legend const legend = vorn_plot::MakeLegend(1.0, 4.0);
    std::string const path = FreshFolder("plate") + "/plate.png";
    std::string error;
    ASSERT_TRUE(vorn_plot::DrawThicknessPicture({&plate}, legend, {"Plate", "linear", "mm"}, 520,
                                                340, PngFile(path), error))
        << error;

    Image image;
    ASSERT_TRUE(ReadPng(path, image));
    EXPECT_EQ(image.width, 520);
    EXPECT_EQ(image.height, 340);
    RegionCounts const plot = Count(image, vorn_plot::LayoutFor(520, 340).plot);
    EXPECT_LT(plot.background, plot.total * 3 / 4) << "the plot is mostly background";
    for (int band = 0; band < kBandCount; ++band) {
        SCOPED_TRACE("band " + std::to_string(band));
        EXPECT_GT(plot.band_pixels[band], 50u);
        // The value rises with x, and x runs to the right in the view: thicker bands lie further
        // right.
        if (band > 0) {
            EXPECT_LT(plot.band_mean_x[band], plot.band_mean_x[band - 1]);
        }
    }
    RegionCounts const legend_box = Count(image, vorn_plot::LayoutFor(520, 340).legend);
    for (int band = 0; band < kBandCount; ++band)
        EXPECT_GT(legend_box.band_pixels[band], 20u) << "legend swatch of band " << band;
}

TEST(ThicknessPictureTest, ElementsWithoutAResultAreGrey) {
    vorn_plot::DisplayMesh plate = Plate();
    for (std::size_t e = 0; e < plate.elements.size() / 2; ++e)
        plate.elements[e].values.fill(-0.0);
    std::string const path = FreshFolder("grey") + "/grey.png";
    std::string error;
    ASSERT_TRUE(vorn_plot::DrawThicknessPicture({&plate}, vorn_plot::MakeLegend(1.0, 4.0),
                                                {"Plate", "half without results", "mm"}, 400, 260,
                                                PngFile(path), error))
        << error;
    Image image;
    ASSERT_TRUE(ReadPng(path, image));
    Rect const plot = vorn_plot::LayoutFor(400, 260).plot;
    std::size_t grey = 0;
    for (int y = static_cast<int>(plot.y); y < static_cast<int>(plot.y + plot.height); ++y) {
        for (int x = static_cast<int>(plot.x); x < static_cast<int>(plot.x + plot.width); ++x)
            grey += IsNoResultGrey(image.At(x, y)) ? 1 : 0;
    }
    EXPECT_GT(grey, static_cast<std::size_t>(plot.width * plot.height / 20));
}

TEST(ThicknessPictureTest, RefusesSizesTooSmallForTheLegendBesideThePart) {
    vorn_plot::DisplayMesh const plate = Plate();
    std::string error;
    std::string const path = FreshFolder("small") + "/small.png";
    EXPECT_FALSE(vorn_plot::DrawThicknessPicture({&plate}, vorn_plot::MakeLegend(1.0, 4.0), {}, 200,
                                                 600, PngFile(path), error));
    EXPECT_NE(error.find("too small"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Accepted sizes, from the smallest to the largest, wide and tall: the title, plot and legend
// lie inside the picture and apart, and the swatches fit the legend's height.
TEST(PictureLayoutTest, NeverOverlapsAtAnAcceptedSize) {
    int accepted = 0;
    for (int bands : {2, 12, 24}) {
        for (int width = 150; width <= 6000; width = width * 5 / 4) {
            for (int height = 150; height <= 6000; height = height * 5 / 4) {
                if (!vorn_plot::PictureSizeProblem(width, height, bands).empty()) continue;
                ++accepted;
                SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + ", " +
                             std::to_string(bands) + " bands");
                vorn_plot::PictureLayout const l = vorn_plot::LayoutFor(width, height, bands);
                auto inside = [&](Rect const& r) {
                    return r.x >= 0 && r.y >= 0 && r.x + r.width <= width &&
                           r.y + r.height <= height && r.width > 0 && r.height > 0;
                };
                EXPECT_TRUE(inside(l.title) && inside(l.plot) && inside(l.legend));
                EXPECT_LE(l.plot.x + l.plot.width, l.legend.x);
                EXPECT_LE(l.title.y + l.title.height, l.plot.y);
                EXPECT_LE(l.title.y + l.title.height, l.legend.y);
                EXPECT_GE(l.plot.width, vorn_plot::kMinPlotSide);
                // Heading, swatches and the lines below them.
                EXPECT_LE(2.1 * l.font + bands * l.swatch + 6.9 * l.font, l.legend.height + 1e-9);
            }
        }
    }
    EXPECT_GT(accepted, 100);
}

TEST(PictureLayoutTest, ARefusalNamesASizeThatIsAccepted) {
    std::string const problem = vorn_plot::PictureSizeProblem(200, 600);
    ASSERT_FALSE(problem.empty());
    std::size_t const at = problem.rfind("at least ");
    ASSERT_NE(at, std::string::npos) << problem;
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(problem.c_str() + at, "at least %dx%d", &width, &height), 2) << problem;
    EXPECT_EQ(vorn_plot::PictureSizeProblem(width, height), "");
    EXPECT_NE(vorn_plot::PictureSizeProblem(width - 1, height), "");
    EXPECT_NE(vorn_plot::PictureSizeProblem(6001, 1000), "");
}

// A plate tilted steeply under a small flat square seen from above: sorting whole triangles by
// their centres would paint the tilted plate's two large triangles last, over the square.
TEST(ThicknessPictureTest, ANearSurfaceHidesAFarOneWhateverTheTrianglesSizes) {
    vorn_plot::DisplayMesh tilted;
    tilted.name = "tilted";
    tilted.mesh_tag = 1;
    tilted.decor_tag = 2;
    tilted.points = {{0, 0, -20}, {100, 0, 20}, {100, 60, 20}, {0, 60, -20}};
    tilted.point_labels = {1, 2, 3, 4};
    for (std::array<int, 3> const& t : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
        vorn_plot::DisplayElement e;
        e.node_count = 3;
        e.corners = {t[0], t[1], t[2], 0};
        e.values = {1.0, 1.0, 1.0, 0.0};
        tilted.elements.push_back(e);
    }
    vorn_plot::DisplayMesh square = tilted;
    square.name = "square";
    square.points = {{20, 25, 0}, {30, 25, 0}, {30, 35, 0}, {20, 35, 0}};
    for (vorn_plot::DisplayElement& e : square.elements)
        e.values = {4.0, 4.0, 4.0, 0.0};

    std::string const path = FreshFolder("depth") + "/depth.png";
    std::string error;
    ASSERT_TRUE(vorn_plot::DrawThicknessPicture({&tilted, &square}, vorn_plot::MakeLegend(1.0, 4.0),
                                                {"Depth", "", "mm"}, 600, 400, PngFile(path), error,
                                                {}, vorn_plot::PlotView::Top))
        << error;
    Image image;
    ASSERT_TRUE(ReadPng(path, image));
    RegionCounts const plot = Count(image, vorn_plot::LayoutFor(600, 400).plot);
    // The square covers 1/60 of the plate's area.
    EXPECT_GT(plot.band_pixels[0], plot.band_pixels[kBandCount - 1] / 100);
    EXPECT_GT(plot.band_pixels[kBandCount - 1], 0u);
}

// Two plates of one value at different slopes: one band, two brightnesses.
TEST(ThicknessPictureTest, ShadingTellsSurfacesApartAndKeepsTheirBand) {
    vorn_plot::DisplayMesh plates;
    plates.name = "plates";
    plates.mesh_tag = 1;
    plates.decor_tag = 2;
    plates.points = {{0, 0, 0}, {50, 0, 0}, {50, 60, 0}, {0, 60, 0}, {100, 0, 40}, {100, 60, 40}};
    plates.point_labels = {1, 2, 3, 4, 5, 6};
    for (std::array<int, 3> const& t : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3},
                                        std::array<int, 3>{1, 4, 5}, std::array<int, 3>{1, 5, 2}}) {
        vorn_plot::DisplayElement e;
        e.node_count = 3;
        e.corners = {t[0], t[1], t[2], 0};
        e.values = {2.0, 2.0, 2.0, 0.0};
        plates.elements.push_back(e);
    }
    std::string const path = FreshFolder("shade") + "/shade.png";
    std::string error;
    ASSERT_TRUE(vorn_plot::DrawThicknessPicture({&plates}, vorn_plot::MakeLegend(1.0, 4.0),
                                                {"Shade", "", "mm"}, 600, 400, PngFile(path),
                                                error))
        << error;
    Image image;
    ASSERT_TRUE(ReadPng(path, image));
    Rect const plot = vorn_plot::LayoutFor(600, 400).plot;
    std::map<std::array<int, 3>, std::size_t> shades;
    int const band = vorn_plot::BandOf(vorn_plot::MakeLegend(1.0, 4.0), 2.0);
    for (int y = static_cast<int>(plot.y); y < static_cast<int>(plot.y + plot.height); ++y) {
        for (int x = static_cast<int>(plot.x); x < static_cast<int>(plot.x + plot.width); ++x) {
            Rgb const c = image.At(x, y);
            if (c == Rgb{255, 255, 255}) continue;
            int const found = BandOfPixel(c);
            if (found >= 0) {
                EXPECT_EQ(found, band);
                ++shades[{c.r, c.g, c.b}];
            }
        }
    }
    std::size_t large = 0;
    for (auto const& [colour, pixels] : shades)
        large += pixels > 1000 ? 1 : 0;
    EXPECT_EQ(large, 2u) << "two surfaces, two flat shades";
}

// The surface of the box from `lo` to `hi`, two triangles a side, each of value `value`, facing
// out of the box or, with `inward`, into it.
vorn_plot::DisplayMesh BoxSurface(vorn_plot::Point3 lo, vorn_plot::Point3 hi, double value,
                                  bool inward) {
    vorn_plot::DisplayMesh mesh;
    mesh.name = inward ? "cavity" : "outside";
    mesh.mesh_tag = inward ? 2 : 1;
    mesh.decor_tag = 3;
    for (int corner = 0; corner < 8; ++corner) {
        mesh.points.push_back({(corner & 1) ? hi[0] : lo[0], (corner & 2) ? hi[1] : lo[1],
                               (corner & 4) ? hi[2] : lo[2]});
        mesh.point_labels.push_back(corner + 1);
    }
    for (int axis = 0; axis < 3; ++axis) {
        for (int high = 0; high < 2; ++high) {
            // The side's corners in order round it.
            int const u = 1 << ((axis + 1) % 3), v = 1 << ((axis + 2) % 3);
            int const base = high ? 1 << axis : 0;
            std::array<int, 4> const round = {base, base + u, base + u + v, base + v};
            // Anticlockwise seen from +axis; turned where the side faces the other way.
            bool const turned = (high == 0) != inward;
            for (std::array<int, 3> const& t :
                 {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
                vorn_plot::DisplayElement e;
                e.node_count = 3;
                e.corners = {round[t[0]], round[turned ? t[2] : t[1]], round[turned ? t[1] : t[2]],
                             0};
                e.values = {value, value, value, 0.0};
                e.label = static_cast<int>(mesh.elements.size()) + 1;
                mesh.elements.push_back(e);
            }
        }
    }
    return mesh;
}

// Where a point of the part lies in a picture of `width` x `height` from `view`, as the
// pictures project it: the plot is drawn three times larger and averaged down.
std::array<int, 2> PixelOf(vorn_plot::Point3 const& p,
                           std::vector<vorn_plot::DisplayMesh const*> const& meshes, int width,
                           int height, vorn_plot::PlotView view) {
    Rect const plot = vorn_plot::LayoutFor(width, height).plot;
    int const w = static_cast<int>(std::floor(plot.width));
    int const h = static_cast<int>(std::floor(plot.height));
    vorn_plot::View const v = vorn_plot::ViewOf(view, meshes, 3 * w, 3 * h, 3);
    vorn_plot::Point2 const at = v.Project(p);
    return {static_cast<int>(std::floor(plot.x) + at.x / 3),
            static_cast<int>(std::floor(plot.y) + at.y / 3)};
}

// A closed box 100 x 60 x 20 round a cavity, its walls 5 thick, cut at x = 50 and seen from the
// iso view, which looks at the cut from +x: before the plane the picture is the thickness
// picture, beyond it the background, and where the plane cut a wall the wall's inside shows grey
// between the outside's band and the cavity's.
TEST(SectionPictureTest, CutsAwayWhatLiesBeyondThePlaneAndShowsTheCutWallsGrey) {
    vorn_plot::DisplayMesh const outside = BoxSurface({0, 0, 0}, {100, 60, 20}, 1.6, false);
    vorn_plot::DisplayMesh const cavity = BoxSurface({5, 5, 5}, {95, 55, 15}, 3.4, true);
    std::vector<vorn_plot::DisplayMesh const*> const meshes = {&outside, &cavity};
    vorn_plot::Legend const legend = vorn_plot::MakeLegend(1.0, 4.0);
    std::string const folder = FreshFolder("section");
    int const width = 700, height = 460;
    std::string error;
    ASSERT_TRUE(vorn_plot::DrawThicknessPicture(meshes, legend, {"Box", "", "mm"}, width, height,
                                                PngFile(folder + "/thickness.png"), error))
        << error;
    vorn_plot::PlotSection const section{true, 0, 50.0};
    ASSERT_TRUE(vorn_plot::DrawSectionPicture(meshes, legend, section, {"Box", "x = 50", "mm"},
                                              width, height, PngFile(folder + "/section.png"),
                                              error))
        << error;
    Image whole, cut;
    ASSERT_TRUE(ReadPng(folder + "/thickness.png", whole));
    ASSERT_TRUE(ReadPng(folder + "/section.png", cut));
    auto at = [&](Image const& image, vorn_plot::Point3 const& p) {
        std::array<int, 2> const xy = PixelOf(p, meshes, width, height, vorn_plot::PlotView::Iso);
        return image.At(xy[0], xy[1]);
    };
    int const outside_band = vorn_plot::BandOf(legend, 1.6);
    int const cavity_band = vorn_plot::BandOf(legend, 3.4);
    // On the top before the plane: as in the thickness picture.
    vorn_plot::Point3 const front = {25, 30, 20};
    EXPECT_EQ(BandOfPixel(at(cut, front)), outside_band);
    EXPECT_EQ(at(cut, front), at(whole, front));
    // On the top beyond it: the ray meets nothing before the plane.
    vorn_plot::Point3 const beyond = {75, 30, 20};
    EXPECT_EQ(BandOfPixel(at(whole, beyond)), outside_band);
    EXPECT_EQ(at(cut, beyond), (Rgb{255, 255, 255}));
    // In the top wall where the plane cut it: its inside.
    EXPECT_EQ(at(cut, {50, 30, 17.5}), vorn_plot::SectionColour());
    // Through the cut below the top wall: the cavity's floor in its band.
    EXPECT_EQ(BandOfPixel(at(cut, {50, 30, 10})), cavity_band);
    // The legend names the grey.
    RegionCounts const legend_box = Count(cut, vorn_plot::LayoutFor(width, height).legend);
    std::size_t grey = 0;
    Rect const box = vorn_plot::LayoutFor(width, height).legend;
    for (int y = static_cast<int>(box.y); y < static_cast<int>(box.y + box.height); ++y)
        for (int x = static_cast<int>(box.x); x < static_cast<int>(box.x + box.width); ++x)
            grey += cut.At(x, y) == vorn_plot::SectionColour() ? 1 : 0;
    EXPECT_GT(grey, 50u) << "no swatch of the section grey in the legend";
    EXPECT_GT(legend_box.band_pixels[outside_band], 20u);
}

TEST(SectionPictureTest, RefusesAPlaneAlongNoAxis) {
    vorn_plot::DisplayMesh const plate = Plate();
    std::string const path = FreshFolder("no-section") + "/section.png";
    std::string error;
    for (vorn_plot::PlotSection const& section :
         {vorn_plot::PlotSection{}, vorn_plot::PlotSection{true, 3, 10.0}}) {
        EXPECT_FALSE(vorn_plot::DrawSectionPicture({&plate}, vorn_plot::MakeLegend(1.0, 4.0),
                                                   section, {}, 600, 400, PngFile(path), error));
        EXPECT_NE(error.find("no section plane"), std::string::npos) << error;
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

}  // namespace
