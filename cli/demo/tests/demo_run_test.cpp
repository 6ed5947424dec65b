// A whole small demo run against the plug-in that this build made: the summary, the pictures'
// colours and the range mesh's bands whatever their number.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include "demo/demo_run.h"
#include "plot/tests/picture_reading.h"

namespace {

using namespace vorn_plot_test;

// A whole demo run, small, against the plug-in that this build made.
class DemoRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        options_.plot.out_dir = FreshFolder("demo");
        options_.triangles = 1500;
        options_.plot.plugin_path = VORN_CAE_PLUGIN_PATH;
        options_.plot.width = 640;
        options_.plot.height = 400;
        // Across the tray's length, through a rib and the walls.
        options_.plot.section = {true, 0, 110.0};
        std::ostringstream out, errors;
        status_ = vorn_demo::RunDemo(options_, out, errors);
        summary_ = out.str();
        errors_ = errors.str();
    }

    static void TearDownTestSuite() { std::filesystem::remove_all(options_.plot.out_dir); }

    std::string File(char const* name) const { return options_.plot.out_dir + "/" + name; }

    static vorn_demo::DemoOptions options_;
    static int status_;
    static std::string summary_;
    static std::string errors_;
};

vorn_demo::DemoOptions DemoRunTest::options_;
int DemoRunTest::status_ = -1;
std::string DemoRunTest::summary_;
std::string DemoRunTest::errors_;

TEST_F(DemoRunTest, SucceedsAndSummarisesWhatTheHostShows) {
    ASSERT_EQ(status_, 0) << errors_;
    for (char const* figure : {"faces", "meshes", "display nodes", "display elements",
                               "decorations", "values written", "min ", "max "})
        EXPECT_NE(summary_.find(figure), std::string::npos) << figure << " missing in\n"
                                                            << summary_;
    EXPECT_NE(summary_.find("0 outstanding"), std::string::npos) << summary_;
    for (char const* file : {"thickness.png", "range.png", "section.png", "thickness.msh",
                             "thickness.msh.opt", "thickness.vtu", "thickness_colormap.json",
                             "thickness.csv", "faces.csv", "thickness.glb", "thickness.ply"}) {
        EXPECT_GT(std::filesystem::file_size(File(file)), 500u) << file;
        EXPECT_NE(summary_.find(std::string(" ") + file), std::string::npos)
            << file << " not named in\n"
            << summary_;
    }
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
    RegionCounts const plot = Count(image, vorn_plot::LayoutFor(640, 400).plot);
    EXPECT_LT(plot.background, plot.total * 4 / 5) << "the plot is mostly background";
    // The legend runs from the thinnest value to the area-weighted 98th percentile, the thicker
    // values in its top band, so its end bands are on the part; between them the part's thickness
    // is continuous enough that every band shows somewhere.
    for (int band = 0; band < kBandCount; ++band)
        EXPECT_GT(plot.band_pixels[band], 0u) << "band " << band << " not on the part";
    EXPECT_GT(plot.no_result, 0u) << "the elements without results do not show";
}

TEST_F(DemoRunTest, RangePictureColoursOnlyTheThinnestBands) {
    ASSERT_EQ(status_, 0) << errors_;
    Image image;
    ASSERT_TRUE(ReadPng(File("range.png"), image));
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 400);
    RegionCounts const plot = Count(image, vorn_plot::LayoutFor(640, 400).plot);
    for (int band = kBandCount - 3; band < kBandCount; ++band)
        EXPECT_GT(plot.band_pixels[band], 0u) << "range band " << band << " missing";
    // Element nodes of a selected element may lie a little beyond its ranges, never far.
    for (int band = 0; band < kBandCount - 5; ++band)
        EXPECT_EQ(plot.band_pixels[band], 0u) << "thick band " << band << " on the range mesh";
}

// Before the plane the section picture is the thickness picture; beyond it the part is gone, and
// the walls the plane opened show their inside grey.
TEST_F(DemoRunTest, SectionPictureIsTheThicknessPictureBeforeItsPlane) {
    ASSERT_EQ(status_, 0) << errors_;
    Image whole, cut;
    ASSERT_TRUE(ReadPng(File("thickness.png"), whole));
    ASSERT_TRUE(ReadPng(File("section.png"), cut));
    ASSERT_EQ(cut.width, whole.width);
    ASSERT_EQ(cut.height, whole.height);
    Rect const plot = vorn_plot::LayoutFor(640, 400).plot;
    std::size_t same = 0, gone = 0, grey = 0, part = 0;
    for (int y = static_cast<int>(plot.y); y < static_cast<int>(plot.y + plot.height); ++y) {
        for (int x = static_cast<int>(plot.x); x < static_cast<int>(plot.x + plot.width); ++x) {
            Rgb const before = whole.At(x, y), after = cut.At(x, y);
            if (before == Rgb{255, 255, 255}) continue;
            ++part;
            same += after == before ? 1 : 0;
            gone += after == Rgb{255, 255, 255} ? 1 : 0;
            grey += after == vorn_plot::SectionColour() ? 1 : 0;
        }
    }
    // The iso view looks at the tray from its +x end: half of it is cut away; of what is left
    // the walls seen from their back (the sheet's inside) turn grey.
    EXPECT_GT(gone, part / 5);
    EXPECT_GT(same, part / 6);
    EXPECT_GT(grey, part / 50);
}

// The range mesh takes the thinnest bands whatever their number: the plug-in counts its first
// range back from the twelfth, so the run must translate.
class DemoBandsTest : public ::testing::TestWithParam<int> {};

TEST_P(DemoBandsTest, TheRangeMeshHoldsTheThinnestBands) {
    vorn_demo::DemoOptions options;
    options.plot.out_dir = FreshFolder("bands");
    options.triangles = 1500;
    options.plot.plugin_path = VORN_CAE_PLUGIN_PATH;
    options.plot.width = 640;
    options.plot.height = 400;
    options.plot.legend.bands = GetParam();

    std::ostringstream out, errors;
    ASSERT_EQ(vorn_demo::RunDemo(options, out, errors), 0) << errors.str();
    std::string const summary = out.str();
    std::string const words = "the " +
                              std::to_string(vorn_plot::RangeBandsOf(options.plot.legend)) +
                              " thinnest of " + std::to_string(GetParam()) + " bands";
    std::size_t const at = summary.find(words);
    ASSERT_NE(at, std::string::npos) << summary;
    std::size_t const triangles = std::stoul(summary.substr(summary.find("): ", at) + 3));
    EXPECT_GT(triangles, 0u) << summary;
    EXPECT_NE(summary.find("triangles, shown", at), std::string::npos) << summary;
    EXPECT_FALSE(std::filesystem::exists(options.plot.out_dir + "/section.png"))
        << "a section picture without --section";
    std::filesystem::remove_all(options.plot.out_dir);
}

INSTANTIATE_TEST_SUITE_P(BandCounts, DemoBandsTest, ::testing::Values(2, 6, 12, 24),
                         [](auto const& info) { return std::to_string(info.param) + "_bands"; });

}  // namespace
