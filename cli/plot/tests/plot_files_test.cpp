// Tests of the plot's files on a scene small enough to count by hand: two faces meeting along an
// edge with different values there, a range mesh triangle that is one of the face triangles
// with its corners in another order, a filler quadrilateral and one element node without result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#if defined(VORN_PLOT_ZLIB)
#include <zlib.h>
#endif

#include "plot/plot_model.h"
#include "plot/writers/msh_views.h"
#include "plot/writers/name_escapes.h"
#include "plot/writers/plot_writers.h"
#include "scene_building.h"

namespace {

using vorn_plot::DisplayElement;
using vorn_plot::DisplayMesh;
using vorn_plot::MeshRole;
using vorn_plot_test::FreshFolder;
using vorn_plot_test::MeshOf;
using vorn_plot_test::Read;

vorn_plot::PlotScene SmallScene() {
    vorn_plot::PlotScene scene;
    scene.faces = {{11, "base"}, {12, "wall, left"}};
    // Thickness 1 + x + y on the first triangle; the second lacks a result at (0, 1, 0).
    scene.face_meshes.push_back(MeshOf(MeshRole::Face, "face 11 base", 11,
                                       {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                                       {{{0, 1, 2}, {1, 2, 3}}, {{0, 2, 3}, {1, 3, 0.0}}}));
    scene.face_meshes.push_back(MeshOf(MeshRole::Face, "face 12 wall, left", 12,
                                       {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}},
                                       {{{0, 1, 2}, {2.5, 2.5, 2.5}}}));
    scene.range = MeshOf(MeshRole::Range, "range mesh", 11, {{1, 1, 0}, {0, 0, 0}, {1, 0, 0}},
                         {{{0, 1, 2}, {3, 1, 2}}});
    // The record's selection names the first element of face 11.
    scene.range_face_elements = {scene.face_meshes[0].elements[0].tag};
    scene.filler =
        MeshOf(MeshRole::Filler, "filler mesh", 0, {{0, 0, 0}, {0, -1, 0}, {1, -1, 0}, {1, 0, 0}},
               {{{0, 1, 2, 3}, {1, 1, 1, 1}}});
    scene.legend = vorn_plot::MakeLegend(1.0, 3.0);
    return scene;
}

// The lines of an MSH section, without its $ markers.
std::vector<std::string> Section(std::string const& msh, std::string const& name,
                                 std::size_t nth = 0) {
    std::size_t at = 0;
    for (std::size_t i = 0; i <= nth; ++i) {
        at = msh.find("$" + name + "\n", at);
        if (at == std::string::npos) return {};
        at += name.size() + 2;
    }
    std::size_t const end = msh.find("$End" + name, at);
    std::vector<std::string> lines;
    std::istringstream body(msh.substr(at, end - at));
    for (std::string line; std::getline(body, line);)
        lines.push_back(line);
    return lines;
}

// Writes the format of `file` of `scene` into `folder` through the writers' table.
bool WriteOne(char const* file, vorn_plot::PlotScene const& scene, std::string const& folder,
              std::string& error) {
    auto const model = vorn_plot::MakePlotModel(scene);
    vorn_plot::PlotWriter const* writer = vorn_plot::FindPlotWriter(file);
    if (writer == nullptr) {
        error = std::string("no writer of ") + file;
        return false;
    }
    return vorn_plot::WritePlotFile(*writer, *model, {}, folder, error);
}

TEST(PlotGeometryTest, MergesPositionsAndFindsTheRangeTrianglesAmongTheFaces) {
    vorn_plot::PlotScene const scene = SmallScene();
    vorn_plot::PlotGeometry const g = vorn_plot::MakePlotGeometry(scene);
    EXPECT_EQ(g.nodes.size(), 7u);
    EXPECT_EQ(g.elements.size(), 4u);
    EXPECT_EQ(g.face_elements, 3u);
    ASSERT_EQ(g.range_to_element.size(), 1u);
    EXPECT_EQ(g.range_to_element[0], 0u);
    EXPECT_EQ(g.unmatched_range, 0u);
    EXPECT_TRUE(g.elements[0].in_range);
    // The range mesh's values follow the element's own node order.
    EXPECT_EQ(g.range_values[0][0], 1.0);
    EXPECT_EQ(g.range_values[0][1], 2.0);
    EXPECT_EQ(g.range_values[0][2], 3.0);
}

TEST(PlotGeometryTest, ARangeElementTheSelectionNamesNoFaceElementForIsAnElementOfItsOwn) {
    vorn_plot::PlotScene scene = SmallScene();
    scene.range_face_elements = {0};
    vorn_plot::PlotGeometry const g = vorn_plot::MakePlotGeometry(scene);
    EXPECT_EQ(g.elements.size(), 5u);
    EXPECT_EQ(g.unmatched_range, 1u);
    ASSERT_EQ(g.range_to_element.size(), 1u);
    EXPECT_EQ(g.range_to_element[0], 4u);
    EXPECT_FALSE(g.elements[0].in_range);
    EXPECT_EQ(g.range_values[0][0], 3.0) << "its own values in its own order";
}

TEST(PlotGeometryTest, AreaBelowALimitFollowsTheInterpolatedValue) {
    vorn_plot::PlotScene const scene = SmallScene();
    vorn_plot::PlotGeometry const g = vorn_plot::MakePlotGeometry(scene);
    EXPECT_DOUBLE_EQ(vorn_plot::ElementArea(g, g.elements[0]), 0.5);
    EXPECT_DOUBLE_EQ(vorn_plot::AreaBelow(g, g.elements[0], 2.0), 0.25);
    EXPECT_DOUBLE_EQ(vorn_plot::AreaBelow(g, g.elements[0], 0.5), 0.0);
    EXPECT_DOUBLE_EQ(vorn_plot::AreaBelow(g, g.elements[0], 9.0), 0.5);
    EXPECT_DOUBLE_EQ(vorn_plot::AreaBelow(g, g.elements[1], 9.0), 0.0) << "has no result";
    EXPECT_DOUBLE_EQ(vorn_plot::ElementArea(g, g.elements[3]), 1.0) << "the quadrilateral";
}

// Faces of one flat triangle each, of the given area and one value at all three nodes.
std::vector<DisplayMesh> FlatFaces(std::vector<std::pair<double, double>> const& area_values) {
    std::vector<DisplayMesh> meshes;
    unsigned int tag = 1;
    for (auto const& [area, value] : area_values) {
        double const side = std::sqrt(2.0 * area);
        meshes.push_back(MeshOf(MeshRole::Face, "face", tag++,
                                {{0, 0, 0}, {side, 0, 0}, {0, side, 0}},
                                {{{0, 1, 2}, {value, value, value}}}));
    }
    return meshes;
}

// The smallest and the largest of the values with a result.
std::pair<double, double> ValuesExtent(std::vector<std::pair<double, double>> const& area_values) {
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (auto const& [area, value] : area_values) {
        if (!vorn_plot::HasValue(value)) continue;
        low = std::min(low, value);
        high = std::max(high, value);
    }
    return {low, high};
}

struct DefaultLegendCase {
    std::string name;
    std::vector<std::pair<double, double>> faces;  ///< area, value
    double quantile;                               ///< the 98th percentile
    double legend_max;
};

class DefaultLegendTest : public ::testing::TestWithParam<DefaultLegendCase> {};

TEST_P(DefaultLegendTest, EndsAtTheAreaWeighted98thPercentileUnlessThatIsAnEnd) {
    DefaultLegendCase const& c = GetParam();
    std::vector<DisplayMesh> const meshes = FlatFaces(c.faces);
    auto const [low, high] = ValuesExtent(c.faces);
    EXPECT_DOUBLE_EQ(vorn_plot::AreaWeightedQuantile(meshes, vorn_plot::kLegendAreaShare),
                     c.quantile);
    vorn_plot::Legend const legend = vorn_plot::DefaultLegend(meshes, low, high, 12);
    EXPECT_DOUBLE_EQ(legend.min, low);
    EXPECT_DOUBLE_EQ(legend.max, c.legend_max);
    EXPECT_EQ(legend.bands, 12);
}

double const kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Areas, DefaultLegendTest,
    ::testing::Values(
        // 90 % of the area at 2, 8.5 % at 3: 98 % lies at or below 3, the rest at 10 is open.
        DefaultLegendCase{"thick_spot_left_open", {{90, 2}, {8.5, 3}, {1.5, 10}}, 3, 3},
        // A large face without result weighs nothing.
        DefaultLegendCase{"no_result_left_out", {{90, 2}, {8.5, 3}, {1.5, 10}, {5000, kNaN}}, 3, 3},
        // Weighed by area, not by node count: many small thick faces are a small share.
        DefaultLegendCase{"area_not_count",
                          {{97.3, 1}, {0.4, 5}, {0.4, 5}, {0.4, 5}, {0.4, 5}, {0.4, 5}, {0.7, 6}},
                          5,
                          5},
        // Values above the percentile that print as it (a plate's rounding) open no top band.
        DefaultLegendCase{
            "rounding_above_the_percentile", {{90, 2}, {9, 3}, {1, 3.0004}}, 3, 3.0004},
        // Few distinct values: the percentile is the largest value, the legend is min..max.
        DefaultLegendCase{"percentile_is_the_maximum", {{1, 2}, {99, 3}}, 3, 3},
        // Or the smallest: the legend is min..max, not a legend of no width.
        DefaultLegendCase{"percentile_is_the_minimum", {{99, 2}, {1, 3}}, 2, 3}),
    [](auto const& info) { return info.param.name; });

struct OneWallCase {
    std::string name;
    std::vector<std::pair<double, double>> faces;  ///< area, value
    bool one_wall;  ///< in one band of the legend's middle, else the legend is min..max
};

std::ostream& operator<<(std::ostream& out, OneWallCase const& c) {
    return out << c.name;
}

class OneWallLegendTest : public ::testing::TestWithParam<OneWallCase> {};

// Values closer than the labels' last digit a band are one wall and show in one colour, away
// from the legend's ends; values further apart keep the legend of the thinnest to the thickest.
TEST_P(OneWallLegendTest, ValuesThatPrintAlikeShowInOneColour) {
    OneWallCase const& c = GetParam();
    std::vector<DisplayMesh> const meshes = FlatFaces(c.faces);
    auto const [low, high] = ValuesExtent(c.faces);
    for (int bands : {11, 12}) {
        vorn_plot::Legend const legend = vorn_plot::DefaultLegend(meshes, low, high, bands);
        EXPECT_EQ(legend.bands, bands);
        if (!c.one_wall) {
            EXPECT_DOUBLE_EQ(legend.min, low) << bands << " bands";
            EXPECT_DOUBLE_EQ(legend.max, high) << bands << " bands";
            continue;
        }
        int const band = vorn_plot::BandOf(legend, low);
        EXPECT_EQ(vorn_plot::BandOf(legend, high), band) << bands << " bands";
        EXPECT_GT(band, 0) << bands << " bands";
        EXPECT_LT(band, bands - 1) << bands << " bands";
        EXPECT_LT(legend.min, low);
        EXPECT_GT(legend.max, high);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Spreads, OneWallLegendTest,
    ::testing::Values(
        // A closed 2 mm box of two triangles a side, as the inscribed balls read it.
        OneWallCase{"uniform_box", {{100, 2.0}, {20, 2.0000092713015793}}, true},
        OneWallCase{"one_value", {{100, 2.0}}, true},
        OneWallCase{"under_a_digit_a_band", {{100, 2.0}, {20, 2.0105}}, true},
        OneWallCase{"a_digit_a_band_and_more", {{100, 2.0}, {20, 2.0135}}, false}),
    [](auto const& info) { return info.param.name; });

TEST(ThinAreaTest, SumsTheAreaBelowTheLimitAndCountsTheFacesItLiesOn) {
    auto const model = vorn_plot::MakePlotModel(SmallScene());
    // Face 11's first triangle has 0.25 below 2; its second lacks a result; face 12 reads 2.5.
    vorn_plot::ThinArea const two = vorn_plot::AreaThinnerThan(*model, 2.0);
    EXPECT_DOUBLE_EQ(two.area, 0.25);
    EXPECT_EQ(two.faces, 1u);
    vorn_plot::ThinArea const all = vorn_plot::AreaThinnerThan(*model, 9.0);
    EXPECT_DOUBLE_EQ(all.area, 1.0) << "0.5 of face 11 with results, 0.5 of face 12";
    EXPECT_EQ(all.faces, 2u);
    EXPECT_DOUBLE_EQ(vorn_plot::AreaThinnerThan(*model, 1.0).area, 0.0);
}

TEST(PlotFilesTest, MshWritesEachNodeAndTriangleOnceAndNoResultInAViewOfItsOwn) {
    std::string const folder = FreshFolder("msh");
    std::string error;
    ASSERT_TRUE(WriteOne("thickness.msh", SmallScene(), folder, error)) << error;
    std::string const msh = Read(folder + "/thickness.msh");

    EXPECT_EQ(Section(msh, "Nodes").front(), "3 7 1 7");  // blocks, nodes, tags 1 to 7
    EXPECT_EQ(Section(msh, "Elements").front(), "3 4 1 4");
    std::vector<std::string> const names = Section(msh, "PhysicalNames");
    EXPECT_EQ(names.size(), 4u);  // count, two faces, the filler
    EXPECT_NE(msh.find("\"face 12 wall, left\""), std::string::npos);

    std::map<std::string, std::vector<std::string>> views;
    for (std::size_t i = 0; i < 4; ++i) {
        std::vector<std::string> const view = Section(msh, "ElementNodeData", i);
        ASSERT_GE(view.size(), 8u);
        views[view[1]] = std::vector<std::string>(view.begin() + 8, view.end());
        EXPECT_EQ(std::stoul(view[7]), views[view[1]].size()) << view[1];
    }
    ASSERT_EQ(views.size(), 4u);
    // The second face triangle has a node without result: it is not in the thickness view but
    // in the one gmsh draws grey.
    EXPECT_EQ(views["\"Wall thickness\""],
              (std::vector<std::string>{"1 3 1 2 3", "3 3 2.5 2.5 2.5"}));
    EXPECT_EQ(views["\"Range mesh\""], (std::vector<std::string>{"1 3 1 2 3"}));
    EXPECT_EQ(views["\"Filler\""], (std::vector<std::string>{"4 4 1 1 1 1"}));
    EXPECT_EQ(views["\"No result\""], (std::vector<std::string>{"2 3 0 0 0"}));
    EXPECT_EQ(msh.find("nan"), std::string::npos);
}

// gmsh drops a view without data and numbers the next in its place: a range mesh that selected
// nothing must not leave the filler with the range mesh's options (hidden).
TEST(PlotFilesTest, AViewWithoutDataIsLeftOutOfTheMeshAndItsOptions) {
    vorn_plot::PlotScene scene = SmallScene();
    scene.range.elements.clear();
    std::vector<std::string> views;
    for (vorn_plot::MshView const& view : vorn_plot::MshViews(*vorn_plot::MakePlotModel(scene)))
        views.push_back(view.name);
    EXPECT_EQ(views, (std::vector<std::string>{"Wall thickness", "Filler", "No result"}));
    std::string const folder = FreshFolder("views");
    std::string error;
    ASSERT_TRUE(WriteOne("thickness.msh", scene, folder, error)) << error;
    std::string const msh = Read(folder + "/thickness.msh");
    EXPECT_EQ(Section(msh, "ElementNodeData", 1).at(1), "\"Filler\"");
    EXPECT_EQ(Section(msh, "ElementNodeData", 2).at(1), "\"No result\"");
    EXPECT_TRUE(Section(msh, "ElementNodeData", 3).empty());

    ASSERT_TRUE(WriteOne("thickness.msh.opt", scene, folder, error)) << error;
    std::string const opt = Read(folder + "/thickness.msh.opt");
    EXPECT_NE(opt.find("// Filler\nView[1].ShowScale"), std::string::npos);
    EXPECT_NE(opt.find("View[1].Visible = 1;"), std::string::npos);
    EXPECT_NE(opt.find("// No result\nView[2].ShowScale"), std::string::npos);
    EXPECT_EQ(opt.find("View[3]"), std::string::npos);

    // Without an element of no result, no view for them.
    for (vorn_plot::DisplayMesh& mesh : scene.face_meshes)
        for (vorn_plot::DisplayElement& e : mesh.elements)
            for (double& value : e.values)
                if (!vorn_plot::HasValue(value)) value = 1.0;
    views.clear();
    for (vorn_plot::MshView const& view : vorn_plot::MshViews(*vorn_plot::MakePlotModel(scene)))
        views.push_back(view.name);
    EXPECT_EQ(views, (std::vector<std::string>{"Wall thickness", "Filler"}));
}

TEST(PlotFilesTest, MshOptionsPutEveryViewOnTheLegendsRangeWithThinRedFirst) {
    vorn_plot::PlotScene scene = SmallScene();
    scene.legend = vorn_plot::MakeLegend(0.5, 2.5, 4);
    std::string const folder = FreshFolder("opt");
    std::string error;
    ASSERT_TRUE(WriteOne("thickness.msh.opt", scene, folder, error)) << error;
    std::string const opt = Read(folder + "/thickness.msh.opt");
    for (int v = 0; v < 3; ++v) {
        std::string const view = "View[" + std::to_string(v) + "].";
        SCOPED_TRACE(view);
        EXPECT_NE(opt.find(view + "CustomMin = 0.5;"), std::string::npos);
        EXPECT_NE(opt.find(view + "CustomMax = 2.5;"), std::string::npos);
        EXPECT_NE(opt.find(view + "NbIso = 4;"), std::string::npos);
        vorn_plot::Rgb const thin = vorn_plot::BandColour(3, 4);
        EXPECT_NE(opt.find(view + "ColorTable = {{" + std::to_string(thin.r) + "," +
                           std::to_string(thin.g) + "," + std::to_string(thin.b) + "}"),
                  std::string::npos);
    }
    // Every view may be shown alone and carries its scale; the elements without a result are
    // one grey band.
    for (int v = 0; v < 4; ++v)
        EXPECT_NE(opt.find("View[" + std::to_string(v) + "].ShowScale = 1;"), std::string::npos)
            << v;
    vorn_plot::Rgb const grey = vorn_plot::NoResultColour();
    EXPECT_NE(opt.find("// No result\n"), std::string::npos);
    EXPECT_NE(opt.find("View[3].NbIso = 1;"), std::string::npos);
    EXPECT_NE(opt.find("View[3].ColorTable = {{" + std::to_string(grey.r) + "," +
                       std::to_string(grey.g) + "," + std::to_string(grey.b) + "}};"),
              std::string::npos);
}

// gmsh's trackball turns the scene by the transpose of its quaternion's rotation matrix (the
// matrix is handed to OpenGL, which reads it by columns): the option file's quaternion must take
// the pictures' right, up and towards the eye to the screen's x, y and z.
class MshCameraTest : public ::testing::TestWithParam<vorn_plot::PlotView> {};

TEST_P(MshCameraTest, OpensGmshInThePicturesView) {
    std::string const folder = FreshFolder("camera");
    auto const model = vorn_plot::MakePlotModel(SmallScene());
    vorn_plot::PlotText text;
    text.view = GetParam();
    std::string error;
    ASSERT_TRUE(vorn_plot::WritePlotFile(*vorn_plot::FindPlotWriter("thickness.msh.opt"), *model,
                                         text, folder, error))
        << error;
    std::string const opt = Read(folder + "/thickness.msh.opt");
    EXPECT_NE(opt.find("General.Trackball = 1;"), std::string::npos);
    EXPECT_NE(opt.find("General.Orthographic = 1;"), std::string::npos);
    std::array<double, 4> q{};
    for (int i = 0; i < 4; ++i) {
        std::string const name = "General.TrackballQuaternion" + std::to_string(i) + " = ";
        std::size_t const at = opt.find(name);
        ASSERT_NE(at, std::string::npos) << name;
        q[static_cast<std::size_t>(i)] = std::stod(opt.substr(at + name.size()));
    }
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0, 1e-12);
    // gmsh's rotation matrix of the quaternion, row by row as it builds it.
    double const m[3][3] = {{1 - 2 * (q[1] * q[1] + q[2] * q[2]), 2 * (q[0] * q[1] - q[2] * q[3]),
                             2 * (q[2] * q[0] + q[1] * q[3])},
                            {2 * (q[0] * q[1] + q[2] * q[3]), 1 - 2 * (q[2] * q[2] + q[0] * q[0]),
                             2 * (q[1] * q[2] - q[0] * q[3])},
                            {2 * (q[2] * q[0] - q[1] * q[3]), 2 * (q[1] * q[2] + q[0] * q[3]),
                             1 - 2 * (q[1] * q[1] + q[0] * q[0])}};
    vorn_plot::ViewAxes const axes = vorn_plot::AxesOf(GetParam());
    std::array<vorn_plot::Point3, 3> const from = {axes.right, axes.up, axes.toward};
    for (std::size_t k = 0; k < 3; ++k) {
        for (std::size_t row = 0; row < 3; ++row) {
            // The transpose's row `row` applied to the view's axis k.
            double const screen =
                m[0][row] * from[k][0] + m[1][row] * from[k][1] + m[2][row] * from[k][2];
            EXPECT_NEAR(screen, row == k ? 1.0 : 0.0, 1e-12) << "axis " << k << ", row " << row;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Views, MshCameraTest,
                         ::testing::Values(vorn_plot::PlotView::Iso, vorn_plot::PlotView::Top,
                                           vorn_plot::PlotView::Front, vorn_plot::PlotView::Side),
                         [](auto const& info) { return vorn_plot::ViewName(info.param); });

TEST(PlotFilesTest, VtuHasAPointPerPositionAndValueAndNoRangeCopies) {
    std::string const folder = FreshFolder("vtu");
    std::string error;
    ASSERT_TRUE(WriteOne("thickness.vtu", SmallScene(), folder, error)) << error;
    std::string const vtu = Read(folder + "/thickness.vtu");
    // Base: three values and one missing; the wall's own 2.5s; the filler's 1s at three new
    // positions and one where the wall keeps 2 and 2.5: ten points.
    EXPECT_NE(vtu.find("NumberOfPoints=\"10\" NumberOfCells=\"4\""), std::string::npos);
    EXPECT_NE(vtu.find("compressor=\"vtkZLibDataCompressor\""), std::string::npos);
    EXPECT_NE(vtu.find("<AppendedData encoding=\"raw\">"), std::string::npos);
    for (char const* name : {"\"thickness\"", "\"valid\"", "\"face_name\"", "\"range_mesh\""})
        EXPECT_NE(vtu.find(name), std::string::npos) << name;
}

TEST(PlotFilesTest, CsvTablesLeaveNoResultEmptyAndSumUpEachFace) {
    vorn_plot::PlotScene scene = SmallScene();
    // The range mesh's upper limit, 2 mm: band 6 of 12 from 1 to 3 mm.
    scene.first_range_band = 6;
    scene.last_range_band = 11;
    std::string const folder = FreshFolder("csv");
    std::string error;
    ASSERT_TRUE(WriteOne("thickness.csv", scene, folder, error)) << error;
    ASSERT_TRUE(WriteOne("faces.csv", scene, folder, error)) << error;
    std::string const values = Read(folder + "/thickness.csv");
    EXPECT_EQ(values,
              "face,element,node,x,y,z,thickness\n"
              "11,1,1,0,0,0,1\n11,1,2,1,0,0,2\n11,1,3,1,1,0,3\n"
              "11,2,1,0,0,0,1\n11,2,3,1,1,0,3\n11,2,4,0,1,0,\n"
              "12,1,1,1,0,0,2.5\n12,1,2,1,1,0,2.5\n12,1,3,1,0,1,2.5\n");
    // The base's mean is its one element with results everywhere; 0.25 of it lies below 2.
    EXPECT_EQ(Read(folder + "/faces.csv"),
              "tag,name,elements,area,min,max,mean,area_below_range_upper\n"
              "11,base,2,1,1,3,2,0.25\n"
              "12,\"wall, left\",1,0.5,2.5,2.5,2.5,0\n");
}

struct NameCellCase {
    std::string test;
    std::string name;
    std::string cell;  ///< as faces.csv writes it
};

class FacesCsvNameTest : public ::testing::TestWithParam<NameCellCase> {};

// A spreadsheet runs a cell that starts like a formula; a raw control character breaks the row or
// reaches a terminal. Names are text, so both are neutralised; numbers stay numbers.
TEST_P(FacesCsvNameTest, ANameIsWrittenAsTextThatRunsNothing) {
    vorn_plot::PlotScene scene = SmallScene();
    scene.faces[0].name = GetParam().name;
    scene.first_range_band = 6;
    scene.last_range_band = 11;
    std::string const folder = FreshFolder("csv_name");
    std::string error;
    ASSERT_TRUE(WriteOne("faces.csv", scene, folder, error)) << error;
    std::string const csv = Read(folder + "/faces.csv");
    EXPECT_NE(csv.find("\n11," + GetParam().cell + ",2,1,1,3,2,0.25\n"), std::string::npos) << csv;
}

INSTANTIATE_TEST_SUITE_P(
    Name, FacesCsvNameTest,
    ::testing::Values(NameCellCase{"formula", "=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
                      NameCellCase{"plus", "+1", "'+1"}, NameCellCase{"minus", "-2+3", "'-2+3"},
                      NameCellCase{"at", "@SUM(A1)", "'@SUM(A1)"},
                      NameCellCase{"tab", "\tx", "'\\u0009x"},
                      NameCellCase{"escape_byte", "rib\x1b[31m", "rib\\u001b[31m"},
                      NameCellCase{"newline", "a\nb", "a\\u000ab"},
                      NameCellCase{"c1_control",
                                   "a\xC2\x9B"
                                   "2J",
                                   "a\\u009b2J"},
                      NameCellCase{"invalid_utf8", "caf\xE9", "caf\\xe9"},
                      NameCellCase{"text_outside_ascii", "\xC3\xA9paisseur", "\xC3\xA9paisseur"},
                      NameCellCase{"formula_with_comma", "=1,2", "\"'=1,2\""},
                      NameCellCase{"plain", "rib 2 top", "rib 2 top"},
                      NameCellCase{"minus_inside", "wall -x", "wall -x"}),
    [](auto const& info) { return info.param.test; });

// Only names are text: a negative coordinate, which starts with a minus as a formula does, is
// written as the number it is.
TEST(PlotFilesTest, NegativeCoordinatesStayNumbersInTheValuesTable) {
    vorn_plot::PlotScene scene = SmallScene();
    scene.faces[0].name = "-base";
    for (DisplayMesh* mesh : {&scene.face_meshes[0], &scene.face_meshes[1]}) {
        for (auto& point : mesh->points)
            for (double& c : point)
                c -= 5.0;
    }
    std::string const folder = FreshFolder("csv_negative");
    std::string error;
    ASSERT_TRUE(WriteOne("thickness.csv", scene, folder, error)) << error;
    ASSERT_TRUE(WriteOne("faces.csv", scene, folder, error)) << error;
    std::string const values = Read(folder + "/thickness.csv");
    EXPECT_NE(values.find("\n11,1,1,-5,-5,-5,1\n11,1,2,-4,-5,-5,2\n"), std::string::npos) << values;
    EXPECT_EQ(values.find('\''), std::string::npos) << values;
    EXPECT_NE(Read(folder + "/faces.csv").find("\n11,'-base,2,"), std::string::npos);
}

TEST(PlotFilesTest, AFileThatCannotBeMadeGivesTheSystemsReason) {
    std::string const folder = FreshFolder("missing") + "/no/such/folder";
    std::string error;
    EXPECT_FALSE(WriteOne("thickness.msh", SmallScene(), folder, error));
    EXPECT_NE(error.find(folder + "/thickness.msh"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

// ---------------------------------------------------------------------------------------------
// Hostile face names in the files that carry names

struct HostileFaceName {
    char const* case_name;
    std::string name;
    std::string in_msh;  ///< between the quotes of its `$PhysicalNames` line
    std::string in_vtu;  ///< its item of the `face_name` array
};

void PrintTo(HostileFaceName const& c, std::ostream* out) {
    *out << c.case_name;
}

/// The names of a .msh's `$PhysicalNames` section as gmsh reads them: each line's two numbers,
/// then the rest of the line into 256 bytes, the name between its first two quotes.
std::vector<std::string> MshPhysicalNames(std::string const& msh) {
    std::string const heading = "$PhysicalNames\n";
    std::size_t const at = msh.find(heading);
    if (at == std::string::npos) return {};
    std::istringstream lines(msh.substr(at + heading.size()));
    std::size_t count = 0;
    lines >> count;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        int dim = 0, tag = 0;
        lines >> dim >> tag;
        std::string rest;
        std::getline(lines, rest);
        if (rest.size() + 1 > 255) return {};  // gmsh would read it as two lines
        std::size_t const open = rest.find('"');
        std::size_t const close = rest.find('"', open + 1);
        if (open == std::string::npos || close == std::string::npos) return {};
        names.push_back(rest.substr(open + 1, close - open - 1));
    }
    return names;
}

/// The bytes of the appended array first named `name` in a .vtu, undone from zlib's blocks when
/// the file says it is compressed.
std::string VtuArrayBytes(std::string const& vtu, std::string const& name) {
    std::size_t const declared = vtu.find("Name=\"" + name + "\"");
    std::size_t const offset_at = vtu.find("offset=\"", declared);
    std::size_t const offset = std::stoul(vtu.substr(offset_at + 8));
    std::string const opening = "<AppendedData encoding=\"raw\">\n   _";
    std::size_t const at = vtu.find(opening) + opening.size() + offset;
    auto word = [&vtu](std::size_t from) {
        std::uint64_t value = 0;
        std::memcpy(&value, vtu.data() + from, sizeof value);
        return static_cast<std::size_t>(value);
    };
    if (vtu.find("compressor=\"vtkZLibDataCompressor\"") == std::string::npos)
        return vtu.substr(at + 8, word(at));
#if defined(VORN_PLOT_ZLIB)
    std::size_t const blocks = word(at), block = word(at + 8), last = word(at + 16);
    std::size_t compressed = at + 8 * (3 + blocks);
    std::string bytes;
    for (std::size_t b = 0; b < blocks; ++b) {
        uLongf size = static_cast<uLongf>(b + 1 == blocks && last != 0 ? last : block);
        std::string out(size, '\0');
        std::size_t const stored = word(at + 8 * (3 + b));
        uncompress(reinterpret_cast<Bytef*>(&out[0]), &size,
                   reinterpret_cast<Bytef const*>(vtu.data() + compressed),
                   static_cast<uLong>(stored));
        bytes.append(out.data(), size);
        compressed += stored;
    }
    return bytes;
#else
    ADD_FAILURE() << "a compressed grid in a test built without zlib";
    return {};
#endif
}

class HostileFaceNameTest : public ::testing::TestWithParam<HostileFaceName> {};

TEST_P(HostileFaceNameTest, ReadsBackEscapedOnItsOwnLineAndItemOfEachFile) {
    HostileFaceName const& c = GetParam();
    vorn_plot::PlotScene scene = SmallScene();
    scene.faces[0].name = c.name;
    scene.face_meshes[0].name = c.name;
    std::string const folder = FreshFolder("names");
    std::string error;
    ASSERT_TRUE(WriteOne("thickness.msh", scene, folder, error)) << error;
    ASSERT_TRUE(WriteOne("thickness.vtu", scene, folder, error)) << error;

    std::string const msh = Read(folder + "/thickness.msh");
    std::vector<std::string> const names = MshPhysicalNames(msh);
    ASSERT_GE(names.size(), 2u) << msh.substr(0, 400);
    EXPECT_EQ(names[0], c.in_msh);
    EXPECT_EQ(names[1], "face 12 wall, left") << "the next face's line is its own";
    std::string const text = msh.substr(0, msh.find("$Nodes"));
    for (char byte : text)
        ASSERT_TRUE(byte == '\n' || static_cast<unsigned char>(byte) >= 0x20) << text;

    std::string const vtu = Read(folder + "/thickness.vtu");
    EXPECT_NE(vtu.find("Name=\"face_name\" NumberOfTuples=\"2\""), std::string::npos);
    EXPECT_EQ(VtuArrayBytes(vtu, "face_name"), c.in_vtu + '\0' + "wall, left" + '\0');
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Names, HostileFaceNameTest,
    ::testing::Values(
        HostileFaceName{"Newline", "wall\nleft", R"(wall\u000aleft)", R"(wall\u000aleft)"},
        HostileFaceName{"TerminalEscape", "\x1B[2Jred", R"(\u001b[2Jred)", R"(\u001b[2Jred)"},
        HostileFaceName{"Quote", "say \"hi\"", "say 'hi'", "say \"hi\""},
        HostileFaceName{"Markup", "<b>&amp;</b>", "<b>&amp;</b>", "<b>&amp;</b>"},
        HostileFaceName{"InvalidUtf8", "caf\xE9", R"(caf\xe9)", R"(caf\xe9)"},
        HostileFaceName{"Nul", std::string("a\0b", 3), R"(a\u0000b)", R"(a\u0000b)"},
        HostileFaceName{"Long", std::string(300, 'x'),
                        std::string(vorn_plot::kMshNameBytes - 3, 'x') + "...",
                        std::string(300, 'x')}),
    [](auto const& info) { return std::string(info.param.case_name); });

}  // namespace
