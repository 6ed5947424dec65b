// Tests of the browser view's file: the 16-bit value codes keep every value in its band and
// within the shown precision, wide value ranges fall back to float32, and a written page holds
// the meshes' nodes, corners, values, labels and face tags as its description says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "json_writer.h"
#include "plot/colour_bands.h"
#include "plot/writers/html_file.h"
#include "plot/writers/plot_writers.h"

namespace {

using vorn_plot::DisplayElement;
using vorn_plot::DisplayMesh;
using vorn_plot::Legend;
using vorn_plot::MeshRole;
using vorn_plot::ValueCoding;

// A mesh of single-node elements, one per value, for the coding's view of the values.
DisplayMesh MeshOfValues(std::vector<double> const& values) {
    DisplayMesh mesh;
    mesh.points = {{0, 0, 0}};
    for (double v : values) {
        DisplayElement e;
        // With one node the first value alone counts; the zeros after it are padding and must not
        // be taken for missing results.
        e.node_count = 1;
        e.values = {v, 0, 0, 0};
        mesh.elements.push_back(e);
    }
    return mesh;
}

// The band position a code stands for, and its band, as the page finds them.
double PositionOf(std::uint16_t code, ValueCoding const& coding) {
    // Codes count steps from the upper edge of first_band. With 1000 steps to a band and
    // first_band -2, the code 2500 stands for 2.5 - 2 = 0.5, the middle of band 0.
    return double(code) / coding.steps + coding.first_band;
}
int BandOfPosition(double position, int bands) {
    // ceil less one gives a position exactly on a limit to the thicker band: 4.0 belongs to band 3
    // and 4.1 to band 4. The clamp takes in positions beyond the ends, so -1.7 ends in band 0.
    return std::clamp(static_cast<int>(std::ceil(position)) - 1, 0, bands - 1);
}

// The limits and band count of one legend; `name` becomes part of the test's name, so it may hold
// letters and digits but no spaces.
struct CodingCase {
    char const* name;
    double min, max;
    int bands;
};

// GoogleTest finds this function by the type of its argument and uses it to print a failing case.
void PrintTo(CodingCase const& c, std::ostream* os) {
    *os << c.name;
}

class ValueCodeTest : public testing::TestWithParam<CodingCase> {};

// Every limit, the doubles either side of it, and values between and beyond the legend.
TEST_P(ValueCodeTest, KeepsEveryValueInItsBandAndWithinTheShownPrecision) {
    CodingCase const c = GetParam();
    Legend const legend = vorn_plot::MakeLegend(c.min, c.max, c.bands);
    std::vector<double> values;
    for (int band = 0; band < legend.bands; ++band) {
        for (double limit :
             {vorn_plot::BandLower(legend, band), vorn_plot::BandUpper(legend, band)}) {
            values.push_back(limit);
            // The hardest value: just below an inner limit it belongs to the thinner band, yet the
            // nearest code is that of the limit itself, which reads back as the thicker one. The
            // coding must then move on by one step.
            values.push_back(std::nextafter(limit, -1e300));
            values.push_back(std::nextafter(limit, 1e300));
            values.push_back(limit + vorn_plot::BandWidth(legend) * 1e-6);
        }
        values.push_back((vorn_plot::BandLower(legend, band) + vorn_plot::BandUpper(legend, band)) /
                         2);
    }
    // A value this far above the maximum has the position -1.7, so the codes have to start two
    // bands before the legend.
    double const outside = vorn_plot::BandWidth(legend) * 1.7;
    values.push_back(legend.min - outside);
    values.push_back(legend.max + outside);
    DisplayMesh const mesh = MeshOfValues(values);
    ValueCoding const coding = vorn_plot::ChooseValueCoding({&mesh}, legend);
    ASSERT_TRUE(coding.codes);
    EXPECT_LE(coding.first_band, -2);  // room for the value beyond the maximum
    // One code is worth a band's width divided by the steps in it; this is the precision a reader
    // of the page gets.
    double const step = vorn_plot::BandWidth(legend) / coding.steps;
    EXPECT_LE(step, vorn_plot::kMaxStep);
    for (double v : values) {
        SCOPED_TRACE(testing::Message() << "value " << std::setprecision(17) << v);
        std::uint16_t const code = vorn_plot::ValueCode(v, legend, coding);
        ASSERT_NE(code, vorn_plot::kNoResultCode);
        double const position = PositionOf(code, coding);
        EXPECT_EQ(BandOfPosition(position, legend.bands), vorn_plot::BandOf(legend, v));
        // Positions count downwards from the maximum, so the value is the maximum less that many
        // band widths.
        double const shown = legend.max - position * vorn_plot::BandWidth(legend);
        // Half a step, or a whole one where the code was moved back over a limit.
        EXPECT_LE(std::fabs(shown - v), step * (1 + 1e-9));
    }
}

INSTANTIATE_TEST_SUITE_P(Legends, ValueCodeTest,
                         testing::Values(CodingCase{"Demo", 0.87, 4.9, 12},
                                         CodingCase{"SevenBands", 1.0, 8.0, 7},
                                         CodingCase{"ManyBandsNarrow", 2.0, 2.024, 24},
                                         CodingCase{"WideButFine", 0.5, 20.0, 12}),
                         [](testing::TestParamInfo<CodingCase> const& info) {
                             return std::string(info.param.name);
                         });

TEST(ValueCodingTest, NoResultGetsItsOwnCode) {
    Legend const legend = vorn_plot::MakeLegend(1.0, 3.0);
    DisplayMesh const mesh = MeshOfValues({1.0, 3.0});
    ValueCoding const coding = vorn_plot::ChooseValueCoding({&mesh}, legend);
    ASSERT_TRUE(coding.codes);
    // Infinity has no place in any band, so it shares the code of zero and NaN.
    for (double v : {0.0, -0.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(vorn_plot::ValueCode(v, legend, coding), vorn_plot::kNoResultCode) << v;
}

TEST(ValueCodingTest, AValueRangeTooWideForTheShownPrecisionIsStoredAsFloat32) {
    // A 16-bit code has 65536 values, so a span of 399.5 would leave steps of about 0.006, too
    // coarse for the coding to accept.
    Legend const legend = vorn_plot::MakeLegend(0.5, 400.0);
    DisplayMesh const wide = MeshOfValues({0.5, 400.0});
    EXPECT_FALSE(vorn_plot::ChooseValueCoding({&wide}, legend).codes);
    // A narrow legend with a value far beyond it: too many bands to code finely.
    Legend const narrow = vorn_plot::MakeLegend(1.0, 1.012);
    DisplayMesh const far = MeshOfValues({1.0, 1e6});
    EXPECT_FALSE(vorn_plot::ChooseValueCoding({&far}, narrow).codes);
}

// ---- a written page, read back as the page reads it

std::string ReadAll(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Takes the text from the first `open` to the first `close` after it. Without `open` the result is
// empty; without `close` it runs to the end of the text.
std::string Between(std::string const& text, std::string const& open, std::string const& close) {
    std::size_t const start = text.find(open);
    if (start == std::string::npos) return {};
    std::size_t const end = text.find(close, start + open.size());
    return text.substr(start + open.size(), end - start - open.size());
}

// Each character adds six bits, and a byte is taken off the top as soon as eight are waiting.
// "TQ==" brings 010011 and 010000: the first eight bits, 01001101, are the byte 77, and the four
// left over are dropped.
std::string DecodeBase64(std::string const& text) {
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        char const* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        char const* at = std::strchr(digits, c);
        if (c == '=' || at == nullptr) continue;
        // Bits already used are shifted out of the top of `value`, which is well defined because
        // it is unsigned; the mask below keeps the one byte that is due.
        value = (value << 6) | unsigned(at - digits);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xff);
        }
    }
    return out;
}

template <typename T>
T At(std::string const& bytes, vorn_cli::Json const& block, std::size_t index) {
    T value;
    // The block's offset is in bytes and `index` counts elements of T from there. The copy goes
    // through memcpy because the bytes need not be aligned for T.
    std::memcpy(&value, bytes.data() + block["offset"].get<std::size_t>() + index * sizeof(T),
                sizeof(T));
    return value;
}

class HtmlFileTest : public testing::Test {
protected:
    // The path is only put together here. A test that needs the folder creates it, and remove_all
    // does not mind when it was never made.
    std::filesystem::path const dir_ =
        std::filesystem::temp_directory_path() /
        ("vorn-html-test-" + std::to_string(testing::UnitTest::GetInstance()->random_seed()) + "-" +
         testing::UnitTest::GetInstance()->current_test_info()->name());
    void TearDown() override { std::filesystem::remove_all(dir_); }
};

TEST_F(HtmlFileTest, APageHoldsTheMeshesAsItsDescriptionSays) {
    std::filesystem::create_directories(dir_);
    // A face mesh of two triangles and a filler quadrilateral with one triangle among them,
    // labels that jump, a node without a result and a name that would end a script element.
    DisplayMesh face;
    face.role = MeshRole::Face;
    face.name = "face 7 </script> rim";
    face.mesh_tag = 40;
    face.points = {{0, 0, 0}, {10, 0, 0}, {10, 5, 2}, {0, 5, 2}};
    face.point_labels = {1, 2, 3, 4};
    // Values belong to an element's corner, not to the node: node 2 has no result in the first
    // triangle and 2.5 in the second. The fourth corner and value are unused in a triangle.
    face.elements = {{1, 100, 7, 3, {0, 1, 2, 0}, {1.5, 2.0, 0.0, 0}},
                     {2, 105, 7, 3, {0, 2, 3, 0}, {1.5, 2.5, 3.0, 0}}};
    DisplayMesh filler;
    filler.role = MeshRole::Filler;
    filler.name = "filler mesh";
    filler.mesh_tag = 41;
    filler.points = {{0, 0, -1}, {10, 0, -1}, {10, 5, -1}};
    filler.point_labels = {5, 6, 7};
    // The quadrilateral has three points to choose from and names node 0 again as its fourth
    // corner. Its presence makes the page keep four corners for the triangle after it too.
    filler.elements = {{3, 1, 0, 4, {0, 1, 2, 0}, {2.0, 2.0, 2.0, 2.0}},
                       {4, 9, 0, 3, {0, 1, 2, 0}, {1.0, 1.25, 3.0, 0}}};
    Legend const legend = vorn_plot::MakeLegend(1.0, 3.0, 8);
    vorn_plot::PlotScene scene;
    scene.face_meshes = {face};
    scene.filler = filler;
    scene.legend = legend;
    // The face table names face 7; another face's name comes from its mesh.
    scene.faces = {{7, "rim"}, {8, ""}};
    auto const model = vorn_plot::MakePlotModel(scene);
    std::string error;
    vorn_plot::PlotText text;
    text.title = "Title";
    text.subtitle = "Sub";
    ASSERT_TRUE(vorn_plot::WritePlotFile(*vorn_plot::FindPlotWriter("thickness.html"), *model, text,
                                         dir_.string(), error))
        << error;
    std::string const path = (dir_ / "thickness.html").string();

    std::string const page = ReadAll(path);
    EXPECT_EQ(page.find("<!--VORN-DATA-->"), std::string::npos);
    // The name must not stand in the page as it is, yet the parsed description below has to give
    // it back unchanged.
    EXPECT_EQ(page.find("</script> rim"), std::string::npos);
    auto const description = vorn_cli::Json::parse(
        Between(page, "<script id=\"vorn-meta\" type=\"application/json\">", "</script>"));
    std::string const bytes = DecodeBase64(
        Between(page, "<script id=\"vorn-data\" type=\"application/octet-stream\">", "</script>"));
    EXPECT_EQ(description["legend"]["bands"], 8);
    EXPECT_EQ(description["legend"]["colours"].size(), 8u);
    EXPECT_EQ(description["faces"]["7"], "rim");
    EXPECT_EQ(description["meshes"][0]["name"], face.name);
    // The extent covers both meshes and leaves out the 0.0 of the missing result: the least value,
    // 1.0, comes from the filler.
    EXPECT_EQ(description["values"]["min"], 1.0);
    EXPECT_EQ(description["values"]["max"], 3.0);
    EXPECT_TRUE(description["hasNoResult"].get<bool>());

    std::vector<DisplayMesh const*> const meshes{&face, &filler};
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        DisplayMesh const& mesh = *meshes[m];
        auto const& block = description["meshes"][m];
        SCOPED_TRACE(mesh.name);
        int const corners = block["corners"];
        EXPECT_EQ(corners, m == 0 ? 3 : 4);
        auto const& positions = block["positions"];
        for (std::size_t n = 0; n < mesh.points.size(); ++n) {
            for (int k = 0; k < 3; ++k) {
                // Coordinates are stored as 16-bit counts of a step from an origin, each axis with
                // its own. A side of 10 could be cut into steps of 10 / 65535, about 0.00015, so
                // the tolerance of 1e-3 leaves ample room.
                double const x = positions["origin"][k].get<double>() +
                                 At<std::uint16_t>(bytes, positions, 3 * n + k) *
                                     positions["step"][k].get<double>();
                EXPECT_NEAR(x, mesh.points[n][k], 1e-3);
            }
        }
        auto const& values = block["values"];
        // The coding is rebuilt from the description alone, which proves that the page carries
        // what its reader needs to decode the values.
        ValueCoding const coding{true, values["first"].get<int>(), values["steps"].get<int>()};
        for (std::size_t e = 0; e < mesh.elements.size(); ++e) {
            DisplayElement const& element = mesh.elements[e];
            for (int k = 0; k < corners; ++k) {
                // A triangle in a mesh of quadrilaterals repeats its last corner.
                int const from = std::min(k, element.node_count - 1);
                EXPECT_EQ(At<std::uint16_t>(bytes, block["indices"], e * corners + k),
                          element.corners[from]);
                std::uint16_t const code = At<std::uint16_t>(bytes, values, e * corners + k);
                if (vorn_plot::IsNoResult(element.values[from])) {
                    EXPECT_EQ(code, vorn_plot::kNoResultCode);
                    continue;
                }
                double const shown =
                    legend.max - PositionOf(code, coding) * vorn_plot::BandWidth(legend);
                // The bands are 0.25 wide and each value here lies on a limit, so no code has to
                // be moved and half a step is enough.
                EXPECT_NEAR(shown, element.values[from], vorn_plot::kMaxStep / 2);
            }
        }
        // Labels count up within a run; the face tag is one run.
        auto const& labels = block["labels"];
        // A run is a pair of the first element's index and its label, and the labels after it go
        // up by one. 100 and 105 do not follow each other, so the face mesh needs the two runs (0,
        // 100) and (1, 105).
        EXPECT_EQ(labels["runs"], mesh.elements.size());
        for (std::size_t r = 0; r < mesh.elements.size(); ++r) {
            EXPECT_EQ(At<std::int32_t>(bytes, labels, 2 * r), static_cast<int>(r));
            EXPECT_EQ(At<std::int32_t>(bytes, labels, 2 * r + 1), mesh.elements[r].label);
        }
        EXPECT_EQ(block["faceTags"]["runs"], 1);
        // The tag is the second number of the single pair, whose first is the element index 0: 7
        // for the face mesh and 0 for the filler.
        EXPECT_EQ(At<std::uint32_t>(bytes, block["faceTags"], 1), mesh.elements[0].face_tag);
    }
}

TEST_F(HtmlFileTest, AFileThatCannotBeWrittenIsReportedByPath) {
    // The parent folder is never created in this test either, so there is no place where the file
    // could be opened.
    std::string const folder = (dir_ / "missing folder").string();
    auto const model = vorn_plot::MakePlotModel(vorn_plot::PlotScene{});
    std::string error;
    EXPECT_FALSE(vorn_plot::WritePlotFile(*vorn_plot::FindPlotWriter("thickness.html"), *model, {},
                                          folder, error));
    EXPECT_NE(error.find(folder + "/thickness.html"), std::string::npos) << error;
}

}  // namespace
