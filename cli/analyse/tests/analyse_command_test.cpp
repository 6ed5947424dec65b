// The analyse command from the part's file to the plot files: a generated bracket end to end, and
// bad parts refused with one line, exit status 2 and nothing written.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analyse/analyse_run.h"
#include "analysis/tests/hostile_part_files.h"
#include "message_quote.h"
#include "parts/generated_parts.h"

namespace {

namespace fs = std::filesystem;

class AnalyseCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        folder_ = fs::path(::testing::TempDir()) / ("vorn_analyse_" + name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        options_.plot.out_dir = (folder_ / "out").string();
        options_.plot.plugin_path = VORN_CAE_PLUGIN_PATH;
        options_.plot.width = 400;
        options_.plot.height = 300;
        options_.thickness.threads = 2;
    }
    void TearDown() override { fs::remove_all(folder_); }

    int Run() {
        out_.str("");
        errors_.str("");
        return vorn_analyse::RunAnalyse(options_, out_, errors_);
    }

    fs::path folder_;
    vorn_analyse::AnalyseOptions options_;
    std::ostringstream out_, errors_;
};

// Thickness values of thickness.csv (its last column).
std::vector<double> CsvThickness(fs::path const& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    std::vector<double> values;
    while (std::getline(in, line)) {
        std::string const last = line.substr(line.rfind(',') + 1);
        if (!last.empty()) values.push_back(std::stod(last));
    }
    return values;
}

TEST_F(AnalyseCommandTest, ABracketFileGivesItsTwoWallsInThePlotFiles) {
    options_.part = (folder_ / "bracket.stl").string();
    ASSERT_TRUE(vorn_analysis::WriteStl(options_.part, vorn_analysis::MakeLBracket(1.0), true));
    options_.plot.legend.below_set = true;
    options_.plot.legend.below = 2.5;
    ASSERT_EQ(Run(), 0) << errors_.str();
    std::string const summary = out_.str();
    EXPECT_NE(summary.find("faces              8 split at edges"), std::string::npos) << summary;
    EXPECT_NE(summary.find("walls thinner than 2.500 mm"), std::string::npos) << summary;
    EXPECT_NE(summary.find("0 outstanding"), std::string::npos) << summary;
    for (char const* file : {"thickness.msh", "thickness.vtu", "thickness.csv", "faces.csv"})
        EXPECT_TRUE(fs::is_regular_file(folder_ / "out" / file)) << file;

    std::vector<double> const values = CsvThickness(folder_ / "out" / "thickness.csv");
    std::size_t two = 0, four = 0;
    for (double v : values) {
        two += std::abs(v - 2.0) < 0.01 ? 1 : 0;
        four += std::abs(v - 4.0) < 0.02 ? 1 : 0;
    }
    EXPECT_GT(two, values.size() / 5) << "element nodes on the 2 mm leg";
    EXPECT_GT(four, values.size() / 10) << "element nodes on the 4 mm leg";
}

struct RefusedCase {
    std::string name;
    std::string file;
    std::string bytes;
    std::string says;
    std::size_t memory_limit = 0;  ///< bytes the run may use; 0: the machine's
};

std::ostream& operator<<(std::ostream& out, RefusedCase const& c) {
    return out << c.name;
}

class RefusedPartTest : public AnalyseCommandTest,
                        public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedPartTest, OneLineExitTwoAndNothingWritten) {
    RefusedCase const& c = GetParam();
    options_.part = (folder_ / c.file).string();
    std::ofstream(options_.part, std::ios::binary) << c.bytes;
    options_.memory_limit = c.memory_limit;
    EXPECT_EQ(Run(), 2);
    std::string const line = errors_.str();
    EXPECT_EQ(line.rfind("vorn-cae analyse: " + vorn_cli::QuoteForMessage(options_.part) + ": ", 0),
              0u)
        << line;
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line: " << line;
    EXPECT_NE(line.find(c.says), std::string::npos) << line;
    EXPECT_EQ(out_.str(), "");
    EXPECT_FALSE(fs::exists(folder_ / "out"));
}

std::string const kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

// A binary STL file whose header tells `triangles` triangles, all of whose numbers are NaN: read,
// it would be refused for them.
std::string BinaryStl(std::uint32_t triangles) {
    std::string bytes(80, ' ');
    bytes.append(reinterpret_cast<char const*>(&triangles), 4);
    bytes.append(50 * static_cast<std::size_t>(triangles), '\xff');
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Part, RefusedPartTest,
    ::testing::Values(
        RefusedCase{"unknown_format", "part.step", "ISO-10303-21;\n", ""},
        RefusedCase{"empty", "part.stl", "", ""},
        // CAD files by their ending, in any case; a build without OpenCASCADE
        // refuses them naming the formats too.
        RefusedCase{"step_without_model", "part.STP", "ISO-10303-21;\nnot a model\n", "STEP"},
        RefusedCase{"empty_iges", "part.igs", "", ""},
        RefusedCase{"garbage_brep", "part.brep", "not a shape\n", "BREP"},
        RefusedCase{"garbage", "part.obj", "not a mesh\n", ""},
        RefusedCase{"nan_coordinate", "part.obj", "v 0 nan 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
                    "not a finite number"},
        RefusedCase{"no_triangles", "part.obj", "v 0 0 0\nv 1 0 0\n", ""},
        RefusedCase{"no_triangle_with_area", "part.obj", "v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\n",
                    "no triangle has an area"},
        RefusedCase{"too_large_for_memory", "part.obj", kTriangle,
                    "of memory, 0.0 GB are available", 1000},
        // Refused from its header, before it is read.
        RefusedCase{"declared_too_large", "part.stl", BinaryStl(20000),
                    "20000 triangles need about", 1000000}),
    [](auto const& info) { return info.param.name; });

TEST_F(AnalyseCommandTest, AMissingPlugInIsNoBadPart) {
    options_.part = (folder_ / "plate.off").string();
    ASSERT_TRUE(vorn_analysis::WriteOff(options_.part, vorn_analysis::MakePlate(10, 6, 2, 1.0)));
    options_.plot.plugin_path = (folder_ / "absent.so").string();
    // Refused as the demo refuses it: a bad argument, before any work.
    EXPECT_EQ(Run(), 2);
    EXPECT_FALSE(fs::exists(folder_ / "out"));
}

// The legend's bands mean for a user's part what they mean for the demo's tray: the range mesh
// is the thinnest three of them, or all but the thickest of a smaller legend (two bands used to
// fail after every ray was traced).
class AnalyseBandsTest : public AnalyseCommandTest, public ::testing::WithParamInterface<int> {};

TEST_P(AnalyseBandsTest, TheRangeMeshHoldsTheThinnestBands) {
    options_.part = (folder_ / "bracket.stl").string();
    ASSERT_TRUE(vorn_analysis::WriteStl(options_.part, vorn_analysis::MakeLBracket(1.0), true));
    options_.plot.legend.bands = GetParam();
    ASSERT_EQ(Run(), 0) << errors_.str();
    std::string const words = "the " + std::to_string(std::min(3, GetParam() - 1)) +
                              " thinnest of " + std::to_string(GetParam()) + " bands";
    EXPECT_NE(out_.str().find(words), std::string::npos) << out_.str();
    EXPECT_TRUE(fs::is_regular_file(folder_ / "out" / "thickness.msh"));
}

INSTANTIATE_TEST_SUITE_P(BandCounts, AnalyseBandsTest, ::testing::Values(2, 3, 12),
                         [](auto const& info) { return std::to_string(info.param) + "_bands"; });

// The reader's table of hostile part files, through the command: refused at once, before the
// plug-in is loaded or a file is written.
class HostilePartCommandTest
    : public AnalyseCommandTest,
      public ::testing::WithParamInterface<vorn_analysis_tests::HostilePartCase> {};

TEST_P(HostilePartCommandTest, OneEscapedLineExitTwoAndNothingWritten) {
    options_.part = vorn_analysis_tests::MakeHostilePart(GetParam(), folder_);
    if (options_.part.empty()) GTEST_SKIP() << "no such file on this platform";
    EXPECT_EQ(Run(), 2);
    std::string const line = errors_.str();
    EXPECT_EQ(line.rfind("vorn-cae analyse: " + vorn_cli::QuoteForMessage(options_.part) + ": ", 0),
              0u)
        << line;
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line: " << line;
    EXPECT_NE(line.find(GetParam().says), std::string::npos) << line;
    EXPECT_EQ(out_.str(), "");
    EXPECT_FALSE(fs::exists(folder_ / "out"));
}

INSTANTIATE_TEST_SUITE_P(Part, HostilePartCommandTest,
                         ::testing::ValuesIn(vorn_analysis_tests::HostilePartFiles()),
                         [](auto const& info) { return info.param.name; });

TEST_F(AnalyseCommandTest, ALibraryMessageQuotingRawBytesOfThePathIsEscaped) {
    // assimp names the file of an unknown format in its own words; the raw byte must not reach
    // the terminal.
    options_.part = (folder_ / "bad\xff.zzz").string();
    std::ofstream(options_.part, std::ios::binary) << "not a mesh\n";
    EXPECT_EQ(Run(), 2);
    std::string const line = errors_.str();
    EXPECT_EQ(line.find('\xff'), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
}

}  // namespace
