// Tests of the pictures: a PNG of the requested size whose plot shows the legend's colours where
// the values put them and more than a background, drawn from a small mesh and by a whole small
// demo run against the built plug-in.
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

#include "colour_bands.h"
#include "demo_run.h"
#include "display_snapshot.h"
#include "plot_pictures.h"

namespace {

using vorn_demo::BandColour;
using vorn_demo::kBandCount;
using vorn_demo::Rect;
using vorn_demo::Rgb;

// A PNG read back with cairo, as plain pixels.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    // Rows follow one another from the top. The position is not checked, so it must lie inside the
    // image. The cast comes first, so that the product is computed in std::size_t.
    Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

bool ReadPng(std::string const& path, Image& image) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    // Cairo returns a surface in an error state rather than null when the file cannot be read, and
    // that one has to be released as well.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    image.width = cairo_image_surface_get_width(surface);
    image.height = cairo_image_surface_get_height(surface);
    // Rows may be padded, so a row's start comes from the stride and not from four times the
    // width.
    int const stride = cairo_image_surface_get_stride(surface);
    unsigned char const* data = cairo_image_surface_get_data(surface);
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Cairo stores a pixel as one 32-bit number in the machine's byte order. Copying it
            // into an integer lets the shifts below work on any byte order, without assumptions
            // about alignment.
            std::uint32_t pixel;
            std::memcpy(&pixel, data + static_cast<std::size_t>(y) * stride + 4 * x, 4);
            // Red, green and blue sit in bits 16 to 23, 8 to 15 and 0 to 7; each cast keeps the
            // lowest eight bits and so drops what lies above.
            image.pixels[static_cast<std::size_t>(y) * image.width + x] = {
                static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
                static_cast<unsigned char>(pixel)};
        }
    }
    // The pixel data belongs to the surface, so this has to wait until all of it is copied.
    cairo_surface_destroy(surface);
    return true;
}

// What the pixels inside a rectangle show.
struct RegionCounts {
    std::array<std::size_t, kBandCount> band_pixels{};
    // The mean column of a band's pixels; stays 0 for a band that has none, so check the count
    // first.
    std::array<double, kBandCount> band_mean_x{};
    std::size_t background = 0;
    std::size_t no_result = 0;
    std::size_t total = 0;
};

// The band whose colour, darkened by the pictures' shading, `c` is; -1 when it is none.
int BandOfPixel(Rgb c, int bands = kBandCount) {
    for (int band = 0; band < bands; ++band) {
        Rgb const b = BandColour(band, bands);
        double const bb = double(b.r) * b.r + double(b.g) * b.g + double(b.b) * b.b;
        // The factor that brings the band's colour closest to `c`, by projecting one onto the
        // other. For a band of (200, 100, 0) and a pixel of (160, 80, 0) it is 40000 / 50000 =
        // 0.8.
        double const k = (double(c.r) * b.r + double(c.g) * b.g + double(c.b) * b.b) / bb;
        // The lower limit keeps near-black text and lines from matching; the upper one leaves a
        // little room for rounding above the pure colour.
        if (k < 0.65 || k > 1.02) continue;
        // The factor alone does not prove a match, since any colour has one. Each channel must
        // also agree within 2 steps, so blended pixels on an edge mostly fall through. The first
        // band that fits wins.
        if (std::abs(c.r - k * b.r) <= 2.0 && std::abs(c.g - k * b.g) <= 2.0 &&
            std::abs(c.b - k * b.b) <= 2.0)
            return band;
    }
    return -1;
}

// A shade of the no-result grey.
bool IsNoResultGrey(Rgb c) {
    Rgb const grey = vorn_demo::NoResultColour();
    return c.r == c.g && c.g == c.b && c.r <= grey.r && c.r >= grey.r / 2;
}

RegionCounts Count(Image const& image, Rect const& region) {
    RegionCounts counts;
    std::array<double, kBandCount> sum_x{};
    // The layout's rectangles have fractional limits, which are cut down to whole pixels. The
    // region must lie inside the image, as At does not check.
    for (int y = static_cast<int>(region.y); y < static_cast<int>(region.y + region.height); ++y) {
        for (int x = static_cast<int>(region.x); x < static_cast<int>(region.x + region.width);
             ++x) {
            Rgb const c = image.At(x, y);
            ++counts.total;
            // Only pure white counts, so a smoothed edge against the background is not background.
            // The three tests are independent of one another.
            if (c == Rgb{255, 255, 255}) ++counts.background;
            if (IsNoResultGrey(c)) ++counts.no_result;
            int const band = BandOfPixel(c);
            if (band >= 0) {
                ++counts.band_pixels[band];
                sum_x[band] += x;
            }
        }
    }
    for (int band = 0; band < kBandCount; ++band) {
        // Leaves out empty bands, which would divide by zero.
        if (counts.band_pixels[band] > 0)
            counts.band_mean_x[band] = sum_x[band] / counts.band_pixels[band];
    }
    return counts;
}

// Test programs run side by side (ctest -j), each test in a process of its own: every folder
// gets a name no other process picks.
std::string FreshFolder(std::string const& name) {
    // Two random numbers in the name make a clash between processes practically impossible; a
    // leftover of that name is cleared so that the folder starts empty.
    std::random_device entropy;
    std::filesystem::path const folder =
        std::filesystem::path(::testing::TempDir()) /
        (name + "-" + std::to_string(entropy()) + "-" + std::to_string(entropy()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

// A flat plate 100 x 60 mm in the plane z = 0, its value rising linearly with x from 1 to 4.
vorn_demo::DisplayMesh Plate() {
    vorn_demo::DisplayMesh mesh;
    mesh.name = "plate";
    mesh.mesh_tag = 1;
    mesh.decor_tag = 2;
    // 30 x 18 cells give 31 x 19 = 589 nodes and 1080 triangles.
    int const nx = 30, ny = 18;
    // 1 at x = 0, 2.5 at x = 50 and 4 at x = 100, the same limits as the legends made in the
    // tests, so the plate runs through all bands.
    auto value = [](double x) { return 1.0 + 3.0 * x / 100.0; };
    for (int j = 0; j <= ny; ++j) {
        for (int i = 0; i <= nx; ++i) {
            mesh.points.push_back({100.0 * i / nx, 60.0 * j / ny, 0.0});
            // Taken after the point is added, so the labels count from 1 while the corners below
            // count from 0.
            mesh.point_labels.push_back(static_cast<int>(mesh.points.size()));
        }
    }
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            // The lower left node of the cell. A row holds nx + 1 = 31 nodes, so the node above is
            // a + 31 and the opposite corner a + 32; cell 0 gives the triangles 0, 1, 32 and 0,
            // 32, 31, both counter-clockwise seen from above.
            int const a = j * (nx + 1) + i;
            for (std::array<int, 3> const& t : {std::array<int, 3>{a, a + 1, a + nx + 2},
                                                std::array<int, 3>{a, a + nx + 2, a + nx + 1}}) {
                vorn_demo::DisplayElement e;
                e.node_count = 3;
                for (int k = 0; k < 3; ++k) {
                    e.corners[k] = t[k];
                    // The fourth value and corner are not set, as a triangle does not use them.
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
    vorn_demo::DisplayMesh const plate = Plate();
    vorn_demo::Legend const legend = vorn_demo::MakeLegend(1.0, 4.0);
    std::string const path = FreshFolder("plate") + "/plate.png";
    std::string error;
    ASSERT_TRUE(vorn_demo::DrawThicknessPicture({&plate}, legend, {"Plate", "linear", "mm"}, 520,
                                                340, path, error))
        << error;

    Image image;
    ASSERT_TRUE(ReadPng(path, image));
    EXPECT_EQ(image.width, 520);
    EXPECT_EQ(image.height, 340);
    // The test asks the same layout function as the drawing, so it counts in the very rectangle
    // the part was fitted to.
    RegionCounts const plot = Count(image, vorn_demo::LayoutFor(520, 340).plot);
    EXPECT_LT(plot.background, plot.total * 3 / 4) << "the plot is mostly background";
    for (int band = 0; band < kBandCount; ++band) {
        SCOPED_TRACE("band " + std::to_string(band));
        EXPECT_GT(plot.band_pixels[band], 50u);
        // The value rises with x, and x runs to the right in the view: thicker bands lie further
        // right.
        if (band > 0) {
            // Band 0 is the thickest, so the mean column has to fall as the band number rises.
            EXPECT_LT(plot.band_mean_x[band], plot.band_mean_x[band - 1]);
        }
    }
    // Counted apart from the plot, since a legend drawn correctly would otherwise hide a band
    // missing on the part, and the other way round.
    RegionCounts const legend_box = Count(image, vorn_demo::LayoutFor(520, 340).legend);
    for (int band = 0; band < kBandCount; ++band)
        EXPECT_GT(legend_box.band_pixels[band], 20u) << "legend swatch of band " << band;
}

TEST(ThicknessPictureTest, ElementsWithoutAResultAreGrey) {
    vorn_demo::DisplayMesh plate = Plate();
    // The elements are listed row by row, so the first 540 of 1080 are the nine lower rows, up to
    // y = 30. All their corners are marked, and no triangle mixes values with missing results.
    for (std::size_t e = 0; e < plate.elements.size() / 2; ++e)
        plate.elements[e].values.fill(-0.0);
    std::string const path = FreshFolder("grey") + "/grey.png";
    std::string error;
    ASSERT_TRUE(vorn_demo::DrawThicknessPicture({&plate}, vorn_demo::MakeLegend(1.0, 4.0),
                                                {"Plate", "half without results", "mm"}, 400, 260,
                                                path, error))
        << error;
    Image image;
    ASSERT_TRUE(ReadPng(path, image));
    Rect const plot = vorn_demo::LayoutFor(400, 260).plot;
    std::size_t grey = 0;
    for (int y = static_cast<int>(plot.y); y < static_cast<int>(plot.y + plot.height); ++y) {
        for (int x = static_cast<int>(plot.x); x < static_cast<int>(plot.x + plot.width); ++x)
            grey += IsNoResultGrey(image.At(x, y)) ? 1 : 0;
    }
    // A twentieth of the plot is far less than half the plate should cover, which leaves room for
    // the margins around it.
    EXPECT_GT(grey, static_cast<std::size_t>(plot.width * plot.height / 20));
}

TEST(ThicknessPictureTest, RefusesSizesTooSmallForTheLegendBesideThePart) {
    vorn_demo::DisplayMesh const plate = Plate();
    std::string error;
    std::string const path = FreshFolder("small") + "/small.png";
    EXPECT_FALSE(vorn_demo::DrawThicknessPicture({&plate}, vorn_demo::MakeLegend(1.0, 4.0), {}, 200,
                                                 600, path, error));
    EXPECT_NE(error.find("too small"), std::string::npos) << error;
    // A refusal must not leave a file behind; drawing writes the PNG as its last step.
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Accepted sizes, from the smallest to the largest, wide and tall: the title, plot and legend
// lie inside the picture and apart, and the swatches fit the legend's height.
TEST(PictureLayoutTest, NeverOverlapsAtAnAcceptedSize) {
    int accepted = 0;
    for (int bands : {2, 12, 24}) {
        // Each side grows by a quarter in whole numbers, 150, 187, 233 and so on, which covers the
        // span with few steps and many uneven proportions.
        for (int width = 150; width <= 6000; width = width * 5 / 4) {
            for (int height = 150; height <= 6000; height = height * 5 / 4) {
                // Sizes that are refused promise nothing about the layout, so they are passed
                // over.
                if (!vorn_demo::PictureSizeProblem(width, height, bands).empty()) continue;
                ++accepted;
                SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + ", " +
                             std::to_string(bands) + " bands");
                vorn_demo::PictureLayout const l = vorn_demo::LayoutFor(width, height, bands);
                // Also demands a positive width and height, as an empty rectangle would pass the
                // tests for overlap.
                auto inside = [&](Rect const& r) {
                    return r.x >= 0 && r.y >= 0 && r.x + r.width <= width &&
                           r.y + r.height <= height && r.width > 0 && r.height > 0;
                };
                EXPECT_TRUE(inside(l.title) && inside(l.plot) && inside(l.legend));
                // The plot stands left of the legend, and the two lines below put the title above
                // both; together they rule out any overlap.
                EXPECT_LE(l.plot.x + l.plot.width, l.legend.x);
                EXPECT_LE(l.title.y + l.title.height, l.plot.y);
                EXPECT_LE(l.title.y + l.title.height, l.legend.y);
                EXPECT_GE(l.plot.width, vorn_demo::kMinPlotSide);
                // Heading, swatches and the lines below them.
                EXPECT_LE(2.1 * l.font + bands * l.swatch + 6.9 * l.font, l.legend.height + 1e-9);
            }
        }
    }
    // Without this the test would pass if every size were refused.
    EXPECT_GT(accepted, 100);
}

TEST(PictureLayoutTest, ARefusalNamesASizeThatIsAccepted) {
    std::string const problem = vorn_demo::PictureSizeProblem(200, 600);
    ASSERT_FALSE(problem.empty());
    // Searches from the end, so that an earlier use of the words does not mislead the reading of
    // the numbers.
    std::size_t const at = problem.rfind("at least ");
    ASSERT_NE(at, std::string::npos) << problem;
    int width = 0, height = 0;
    // Both numbers have to be read, or the checks below would run on zeros.
    ASSERT_EQ(std::sscanf(problem.c_str() + at, "at least %dx%d", &width, &height), 2) << problem;
    EXPECT_EQ(vorn_demo::PictureSizeProblem(width, height), "");
    // One pixel narrower has to fail, which shows that the size named is the smallest width and
    // not just some size that works.
    EXPECT_NE(vorn_demo::PictureSizeProblem(width - 1, height), "");
    EXPECT_NE(vorn_demo::PictureSizeProblem(6001, 1000), "");
}

// A plate tilted steeply under a small flat square seen from above: sorting whole triangles by
// their centres would paint the tilted plate's two large triangles last, over the square.
TEST(ThicknessPictureTest, ANearSurfaceHidesAFarOneWhateverTheTrianglesSizes) {
    vorn_demo::DisplayMesh tilted;
    tilted.name = "tilted";
    tilted.mesh_tag = 1;
    tilted.decor_tag = 2;
    // The plate rises with x from z = -20 to z = 20, so its height is 0.4 x - 20.
    tilted.points = {{0, 0, -20}, {100, 0, 20}, {100, 60, 20}, {0, 60, -20}};
    tilted.point_labels = {1, 2, 3, 4};
    for (std::array<int, 3> const& t : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
        vorn_demo::DisplayElement e;
        e.node_count = 3;
        // A triangle uses the first three entries; the fourth only fills the array.
        e.corners = {t[0], t[1], t[2], 0};
        e.values = {1.0, 1.0, 1.0, 0.0};
        tilted.elements.push_back(e);
    }
    // The copy keeps the two triangles and their corner indices, so only the points and values
    // have to be replaced.
    vorn_demo::DisplayMesh square = tilted;
    square.name = "square";
    // Where the square lies, x from 20 to 30, the plate is between z = -12 and z = -8 and so below
    // it. The plate's triangle 0, 1, 2 nevertheless has its centre at z = 6.7, above the square.
    square.points = {{20, 25, 0}, {30, 25, 0}, {30, 35, 0}, {20, 35, 0}};
    for (vorn_demo::DisplayElement& e : square.elements)
        e.values = {4.0, 4.0, 4.0, 0.0};

    std::string const path = FreshFolder("depth") + "/depth.png";
    std::string error;
    ASSERT_TRUE(vorn_demo::DrawThicknessPicture({&tilted, &square}, vorn_demo::MakeLegend(1.0, 4.0),
                                                {"Depth", "", "mm"}, 600, 400, path, error, {},
                                                vorn_demo::PlotView::Top))
        << error;
    Image image;
    ASSERT_TRUE(ReadPng(path, image));
    // The square's value 4 is the legend's maximum and belongs to band 0, the plate's value 1 to
    // the last band, so the two counts tell the surfaces apart.
    RegionCounts const plot = Count(image, vorn_demo::LayoutFor(600, 400).plot);
    // The square covers 1/60 of the plate's area.
    EXPECT_GT(plot.band_pixels[0], plot.band_pixels[kBandCount - 1] / 100);
    // Rules out a picture in which the first check holds merely because nothing was drawn.
    EXPECT_GT(plot.band_pixels[kBandCount - 1], 0u);
}

// Two plates of one value at different slopes: one band, two brightnesses.
TEST(ThicknessPictureTest, ShadingTellsSurfacesApartAndKeepsTheirBand) {
    vorn_demo::DisplayMesh plates;
    plates.name = "plates";
    plates.mesh_tag = 1;
    plates.decor_tag = 2;
    // The first four points are a flat plate from x = 0 to 50; the last two carry it on to x = 100
    // while rising to z = 40. Both halves share the edge between points 1 and 2 within one mesh.
    plates.points = {{0, 0, 0}, {50, 0, 0}, {50, 60, 0}, {0, 60, 0}, {100, 0, 40}, {100, 60, 40}};
    plates.point_labels = {1, 2, 3, 4, 5, 6};
    for (std::array<int, 3> const& t : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3},
                                        std::array<int, 3>{1, 4, 5}, std::array<int, 3>{1, 5, 2}}) {
        vorn_demo::DisplayElement e;
        e.node_count = 3;
        e.corners = {t[0], t[1], t[2], 0};
        e.values = {2.0, 2.0, 2.0, 0.0};
        plates.elements.push_back(e);
    }
    std::string const path = FreshFolder("shade") + "/shade.png";
    std::string error;
    ASSERT_TRUE(vorn_demo::DrawThicknessPicture({&plates}, vorn_demo::MakeLegend(1.0, 4.0),
                                                {"Shade", "", "mm"}, 600, 400, path, error))
        << error;
    Image image;
    ASSERT_TRUE(ReadPng(path, image));
    Rect const plot = vorn_demo::LayoutFor(600, 400).plot;
    // Counts pixels by their exact colour, so that each brightness of the band has an entry of its
    // own.
    std::map<std::array<int, 3>, std::size_t> shades;
    int const band = vorn_demo::BandOf(vorn_demo::MakeLegend(1.0, 4.0), 2.0);
    for (int y = static_cast<int>(plot.y); y < static_cast<int>(plot.y + plot.height); ++y) {
        for (int x = static_cast<int>(plot.x); x < static_cast<int>(plot.x + plot.width); ++x) {
            Rgb const c = image.At(x, y);
            if (c == Rgb{255, 255, 255}) continue;
            int const found = BandOfPixel(c);
            if (found >= 0) {
                // Any band found must be that of the value 2.0; pixels of lines and smoothed edges
                // that match no band are passed over.
                EXPECT_EQ(found, band);
                ++shades[{c.r, c.g, c.b}];
            }
        }
    }
    std::size_t large = 0;
    // Only shades over more than 1000 pixels count as a surface, which leaves out the few pixels
    // blended along edges.
    for (auto const& [colour, pixels] : shades)
        large += pixels > 1000 ? 1 : 0;
    EXPECT_EQ(large, 2u) << "two surfaces, two flat shades";
}

// A whole demo run, small, against the plug-in that this build made.
class DemoRunTest : public ::testing::Test {
protected:
    // One run serves all tests of the suite, which only read its files and text. A failed run is
    // merely recorded here, and each test checks the status first.
    static void SetUpTestSuite() {
        options_.out_dir = FreshFolder("demo");
        options_.triangles = 1500;
        options_.plugin_path = VORN_CAE_PLUGIN_PATH;
        options_.width = 640;
        options_.height = 400;
        std::ostringstream out, errors;
        status_ = vorn_demo::RunDemo(options_, out, errors);
        summary_ = out.str();
        errors_ = errors.str();
    }

    // Runs after the last test of the suite, as the tests still read files from the folder.
    static void TearDownTestSuite() { std::filesystem::remove_all(options_.out_dir); }

    std::string File(char const* name) const { return options_.out_dir + "/" + name; }

    static vorn_demo::DemoOptions options_;
    static int status_;
    static std::string summary_;
    static std::string errors_;
};

vorn_demo::DemoOptions DemoRunTest::options_;
// Starts at a value that is not success, so a run that never took place cannot pass for one.
int DemoRunTest::status_ = -1;
std::string DemoRunTest::summary_;
std::string DemoRunTest::errors_;

TEST_F(DemoRunTest, SucceedsAndSummarisesWhatTheHostShows) {
    ASSERT_EQ(status_, 0) << errors_;
    for (char const* figure : {"faces", "meshes", "display nodes", "display elements",
                               "decorations", "values written", "min ", "max "})
        EXPECT_NE(summary_.find(figure), std::string::npos) << figure << " missing in\n"
                                                            << summary_;
    // Looks for the phrase only, whatever stands before it in the line.
    EXPECT_NE(summary_.find("0 outstanding"), std::string::npos) << summary_;
    for (char const* file :
         {"thickness.png", "range.png", "thickness.msh", "thickness.msh.opt", "thickness.vtu",
          "thickness_colormap.json", "thickness.csv", "faces.csv"})
        EXPECT_GT(std::filesystem::file_size(File(file)), 500u) << file;
    // Shows that the run used the plug-in under test and not another one found elsewhere.
    EXPECT_NE(summary_.find(VORN_CAE_PLUGIN_PATH), std::string::npos)
        << "the plug-in file loaded is not named in\n"
        << summary_;
}

TEST_F(DemoRunTest, ThicknessPictureShowsTheLegendsColoursOnThePart) {
    ASSERT_EQ(status_, 0) << errors_;
    Image image;
    ASSERT_TRUE(ReadPng(File("thickness.png"), image));
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 400);
    RegionCounts const plot = Count(image, vorn_demo::LayoutFor(640, 400).plot);
    EXPECT_LT(plot.background, plot.total * 4 / 5) << "the plot is mostly background";
    // The legend spans the face values' extremes, so its end bands are on the part; between
    // them the part's thickness is continuous enough that every band shows somewhere.
    for (int band = 0; band < kBandCount; ++band)
        EXPECT_GT(plot.band_pixels[band], 0u) << "band " << band << " not on the part";
    EXPECT_GT(plot.no_result, 0u) << "the elements without results do not show";
}

TEST_F(DemoRunTest, RangePictureColoursOnlyTheThinnestBands) {
    // Without a successful run the picture may be missing, so the test stops here with the run's
    // own messages.
    ASSERT_EQ(status_, 0) << errors_;
    Image image;
    ASSERT_TRUE(ReadPng(File("range.png"), image));
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 400);
    RegionCounts const plot = Count(image, vorn_demo::LayoutFor(640, 400).plot);
    // Higher bands are thinner. With twelve bands, 9 to 11 must show and 0 to 6 must not, while 7
    // and 8 are left open for the reason given below.
    for (int band = kBandCount - 3; band < kBandCount; ++band)
        EXPECT_GT(plot.band_pixels[band], 0u) << "range band " << band << " missing";
    // Element nodes of a selected element may lie a little beyond its ranges, never far.
    for (int band = 0; band < kBandCount - 5; ++band)
        EXPECT_EQ(plot.band_pixels[band], 0u) << "thick band " << band << " on the range mesh";
}

// The range mesh takes the thinnest bands whatever their number: the plug-in counts its first
// range back from the twelfth, so the run must translate.
class DemoBandsTest : public ::testing::TestWithParam<int> {};

TEST_P(DemoBandsTest, TheRangeMeshHoldsTheThinnestBands) {
    vorn_demo::DemoOptions options;
    options.out_dir = FreshFolder("bands");
    options.triangles = 1500;
    options.plugin_path = VORN_CAE_PLUGIN_PATH;
    options.width = 640;
    options.height = 400;
    options.bands = GetParam();
    // Leaves at least one band outside the range mesh: 2 bands give a range of 1, and 6 or more
    // give 3.
    options.range_bands = std::min(3, GetParam() - 1);
    std::ostringstream out, errors;
    ASSERT_EQ(vorn_demo::RunDemo(options, out, errors), 0) << errors.str();
    std::string const summary = out.str();
    std::string const words = "the " + std::to_string(options.range_bands) + " thinnest of " +
                              std::to_string(GetParam()) + " bands";
    // The later searches start from here, so that they read the range mesh's figures and not an
    // earlier line with the same words.
    std::size_t const at = summary.find(words);
    ASSERT_NE(at, std::string::npos) << summary;
    // Skips the seven characters of "faces: "; the conversion then reads the digits and stops at
    // the first other character.
    std::size_t const triangles = std::stoul(summary.substr(summary.find("faces: ", at) + 7));
    EXPECT_GT(triangles, 0u) << summary;
    EXPECT_NE(summary.find("triangles, shown", at), std::string::npos) << summary;
    std::filesystem::remove_all(options.out_dir);
}

// The counts cover the smallest case, one below twelve, twelve itself and one above. The suffix
// makes names such as "12_bands", as GoogleTest allows only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(BandCounts, DemoBandsTest, ::testing::Values(2, 6, 12, 24),
                         [](auto const& info) { return std::to_string(info.param) + "_bands"; });

}  // namespace
