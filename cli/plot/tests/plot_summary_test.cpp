// Tests of the summary's spots: the thinnest and the thickest element node of the face meshes with
// its position and face, the face table's name before the mesh's, and "none" without a value; and
// of its legend and range mesh lines.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

#include "plot/plot_summary.h"

namespace {

using vorn_plot::DisplayElement;
using vorn_plot::DisplayMesh;

// A face mesh of one triangle with `values` at (0,0,0), (10,0,0), (0,5,2).
DisplayMesh Triangle(unsigned int face_tag, std::string name, std::array<double, 3> values) {
    DisplayMesh mesh;
    mesh.name = std::move(name);
    mesh.mesh_tag = 100 + face_tag;
    mesh.face_tag = face_tag;
    mesh.points = {{0, 0, 0}, {10, 0, 0}, {0, 5, 2}};
    mesh.point_labels = {1, 2, 3};
    DisplayElement e;
    // Only the first three slots of corners and values count for a triangle; the fourth is left as
    // it was.
    e.node_count = 3;
    e.face_tag = face_tag;
    for (int j = 0; j < 3; ++j) {
        e.corners[j] = j;
        e.values[j] = values[j];
    }
    mesh.elements.push_back(e);
    return mesh;
}

// The values are chosen to need rules. The 0.0 is no result, 1.5 occurs on both faces, 4.25 occurs
// twice on the second, and face 12 has an empty name in the table, so its mesh's name has to stand
// in.
vorn_plot::PlotScene TwoFaces() {
    vorn_plot::PlotScene scene;
    scene.faces = {{11, "base"}, {12, ""}};
    scene.face_meshes.push_back(Triangle(11, "face 11 base", {2.0, 0.0, 1.5}));
    scene.face_meshes.push_back(Triangle(12, "face 12", {1.5, 4.25, 4.25}));
    scene.legend = vorn_plot::MakeLegend(1.0, 5.0);
    return scene;
}

TEST(ExtremeSpotsTest, TheFirstNodeOfTheSmallestAndLargestValueWithItsFace) {
    vorn_plot::ExtremeSpots const spots = vorn_plot::FindExtremeSpots(TwoFaces());
    ASSERT_TRUE(spots.thinnest.found);
    // 0 is no result; the first 1.5 is the base's third node.
    EXPECT_EQ(spots.thinnest.value, 1.5);
    EXPECT_EQ(spots.thinnest.at, (vorn_plot::Point3{0, 5, 2}));
    EXPECT_EQ(spots.thinnest.face_tag, 11u);
    EXPECT_EQ(spots.thinnest.face_name, "base");
    ASSERT_TRUE(spots.thickest.found);
    // Both the second and the third node of face 12 hold 4.25. The first one met wins, so the
    // position must be (10, 0, 0) and not (0, 5, 2).
    EXPECT_EQ(spots.thickest.value, 4.25);
    EXPECT_EQ(spots.thickest.at, (vorn_plot::Point3{10, 0, 0}));
    EXPECT_EQ(spots.thickest.face_name, "face 12") << "a face the table leaves unnamed";
}

TEST(ExtremeSpotsTest, TheSummaryNamesBothSpotsOrNone) {
    std::ostringstream out;
    vorn_plot::PrintPlotLines(out, TwoFaces());
    // The spaces between label and value are part of the match, so a change in the column's width
    // fails here too.
    EXPECT_NE(out.str().find("thinnest           1.500 mm at (0.000, 5.000, 2.000) on \"base\"\n"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("thickest           4.250 mm at (10.000, 0.000, 0.000) on "
                             "\"face 12\"\n"),
              std::string::npos)
        << out.str();

    vorn_plot::PlotScene empty = TwoFaces();
    // Each mesh has just one element, so filling elements[0] leaves the scene without a single
    // value. NaN is the second form of "no result" beside the 0 used above.
    for (DisplayMesh& mesh : empty.face_meshes)
        mesh.elements[0].values.fill(std::numeric_limits<double>::quiet_NaN());
    std::ostringstream none;
    vorn_plot::PrintPlotLines(none, empty);
    EXPECT_NE(none.str().find("thinnest           none\n"), std::string::npos) << none.str();
    EXPECT_FALSE(vorn_plot::FindExtremeSpots(empty).thickest.found);
}

// The legend's limits and the values' extent are given apart, because an end band counts as open
// only when the extent runs past the legend on that side.
struct LegendLineCase {
    std::string name;
    double legend_min, legend_max;
    double value_min, value_max;  ///< the face meshes' extent
    std::string line;
};

class LegendLineTest : public ::testing::TestWithParam<LegendLineCase> {};

TEST_P(LegendLineTest, SaysWhichEndBandIsOpenAndHowFarTheValuesRun) {
    LegendLineCase const& c = GetParam();
    vorn_plot::PlotScene scene = TwoFaces();
    // No band count is passed, so the legend takes its default of 12: from 1 to 4 mm that makes (4
    // - 1) / 12 = 0.25 mm a band.
    scene.legend = vorn_plot::MakeLegend(c.legend_min, c.legend_max);
    // The line takes the extent from these figures and not from the meshes, whose values still run
    // from 1.5 to 4.25. That lets a case ask for 74 mm without building a mesh for it.
    scene.figures.value_min = c.value_min;
    scene.figures.value_max = c.value_max;
    std::ostringstream out;
    vorn_plot::PrintPlotLines(out, scene);
    // The line break at the end of the match matters: without it the "closed" case would also pass
    // when a remark about an open band followed.
    EXPECT_NE(out.str().find("legend             " + c.line + "\n"), std::string::npos)
        << out.str();
}

// In "closed" the values just touch both limits, which opens neither band. In "both_open" 4.9 lies
// above 4 and 0.87 below 1, and the top band is named first.
INSTANTIATE_TEST_SUITE_P(
    Ends, LegendLineTest,
    ::testing::Values(
        LegendLineCase{"closed", 1, 4, 1, 4, "12 bands of 0.250 mm from 1.000 to 4.000 mm"},
        LegendLineCase{"top_open", 1, 4, 1, 74,
                       "12 bands of 0.250 mm from 1.000 to 4.000 mm; the top band open, up to "
                       "74.000 mm"},
        LegendLineCase{"both_open", 1, 4, 0.87, 4.9,
                       "12 bands of 0.250 mm from 1.000 to 4.000 mm; the top band open, up to "
                       "4.900 mm, the bottom band open, down to 0.870 mm"}),
    [](auto const& info) { return info.param.name; });

TEST(RangeMeshLineTest, NamesTheLimitsItWasMadeOfOrItsBands) {
    vorn_plot::PlotScene scene = TwoFaces();
    // Bands count from the thickest, so 9 to 11 are the three thinnest of 12. On a legend from 1
    // to 5 mm each is 4 / 12 mm wide, and three of them reach from 1.000 to 2.000 mm.
    scene.first_range_band = 9;
    scene.last_range_band = 11;
    // The smallest value, 1.5, lies inside the legend, so the printed range starts at the legend's
    // own 1.000 and not at the value.
    scene.figures.value_min = 1.5;
    scene.figures.value_max = 4.25;
    std::ostringstream bands;
    vorn_plot::PrintPlotLines(bands, scene);
    EXPECT_NE(bands.str().find("range mesh         the 3 thinnest of 12 bands (1.000 to 2.000 mm)"),
              std::string::npos)
        << bands.str();
    // The thinnest band is open below the legend: the range mesh holds the values down there.
    scene.figures.value_min = 0.87;
    std::ostringstream open;
    vorn_plot::PrintPlotLines(open, scene);
    EXPECT_NE(open.str().find("range mesh         the 3 thinnest of 12 bands (0.870 to 2.000 mm)"),
              std::string::npos)
        << open.str();
    // The fields are below_set, below, above_set and above. The band numbers from before are still
    // set, so this also shows that limits take precedence over bands. The count is 0 because the
    // scene's range mesh has no elements.
    scene.range_limits = {true, 1.5, true, 4.0};
    std::ostringstream limits;
    vorn_plot::PrintPlotLines(limits, scene);
    EXPECT_NE(limits.str().find("range mesh         the walls thinner than 1.500 mm and thicker "
                                "than 4.000 mm: 0 triangles"),
              std::string::npos)
        << limits.str();
}

struct OutFolderCase {
    std::string name;
    std::string folder;
    std::string shown;
};

class FilesLineTest : public ::testing::TestWithParam<OutFolderCase> {};

TEST_P(FilesLineTest, NamesTheOutFolderOnOneLineAsEveryMessageDoes) {
    OutFolderCase const& c = GetParam();
    vorn_plot::PlotOutcome outcome;
    outcome.files = {"thickness.msh", "faces.csv"};
    std::ostringstream out;
    vorn_plot::PrintOutcomeLines(out, outcome, c.folder);
    // A plain folder is printed as it is. One with a control character or a broken byte is put in
    // quotes and escaped, so the message stays on one line.
    EXPECT_NE(out.str().find("files              in " + c.shown + ": thickness.msh faces.csv\n"),
              std::string::npos)
        << out.str();
    // A raw escape byte would let a folder's name send commands to the terminal that shows the
    // summary.
    EXPECT_EQ(out.str().find('\x1b'), std::string::npos) << out.str();
}

INSTANTIATE_TEST_SUITE_P(
    Folders, FilesLineTest,
    ::testing::Values(OutFolderCase{"plain", "/tmp/vorn-cae/out_1", "/tmp/vorn-cae/out_1"},
                      OutFolderCase{"newline", "out\nfiles in /etc:", "\"out\\nfiles in /etc:\""},
                      OutFolderCase{"escape", "out\x1b[2J", "\"out\\u001b[2J\""},
                      OutFolderCase{"bad_utf8", "out\xff", "\"out\\xff\""}),
    [](auto const& info) { return info.param.name; });

}  // namespace
