// The analyse command from the part's file to the plot files: a generated bracket end to end, bad
// parts refused with one line, exit status 2 and nothing written, odd sizes warned of, and
// --fail-below's exit status and line.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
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

std::string FileText(fs::path const& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A face is named once, as the user reads it ("face 3"), in every file and line that names it:
// never its host tag and its name run together ("face 13 face 3").
TEST_F(AnalyseCommandTest, EachFaceHasOneNameInEveryFileAndLine) {
    options_.part = (folder_ / "bracket.stl").string();
    ASSERT_TRUE(vorn_analysis::WriteStl(options_.part, vorn_analysis::MakeLBracket(1.0), true));
    ASSERT_EQ(Run(), 0) << errors_.str();
    std::regex const doubled("face [0-9]+ face [0-9]+");
    std::map<std::string, std::string> const texts = {
        {"summary", out_.str()},
        {"thickness.msh", FileText(folder_ / "out" / "thickness.msh")},
        {"thickness.html", FileText(folder_ / "out" / "thickness.html")},
        {"faces.csv", FileText(folder_ / "out" / "faces.csv")}};
    for (auto const& [name, text] : texts) {
        ASSERT_FALSE(text.empty()) << name;
        EXPECT_FALSE(std::regex_search(text, doubled)) << name;
    }
    std::string const& msh = texts.at("thickness.msh");
    for (int face = 1; face <= 8; ++face) {
        std::string const quoted = "\"face " + std::to_string(face) + "\"";
        EXPECT_NE(msh.find(" " + quoted + "\n"), std::string::npos) << quoted;
        EXPECT_NE(texts.at("thickness.html").find(quoted), std::string::npos) << quoted;
        EXPECT_NE(texts.at("faces.csv").find(",face " + std::to_string(face) + ","),
                  std::string::npos)
            << quoted;
    }
    EXPECT_TRUE(std::regex_search(out_.str(), std::regex("thinnest .* on \"face [1-8]\"\n")))
        << out_.str();
}

struct RefusedCase {
    std::string name;
    std::string file;
    std::string bytes;
    std::string says;
    std::size_t memory_limit = 0;  ///< bytes the run may use; 0: the machine's
    double max_thickness = 0.0;    ///< of the rays; 0: the part's diagonal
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
    options_.thickness.max_thickness = c.max_thickness;
    // The out folder and a folder above it are missing: neither is left behind.
    options_.plot.out_dir = (folder_ / "out" / "deeper").string();
    EXPECT_EQ(Run(), 2);
    std::string const line = errors_.str();
    EXPECT_EQ(line.rfind("vorn-cae analyse: " + vorn_cli::QuoteForMessage(options_.part) + ": ", 0),
              0u)
        << line;
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line: " << line;
    EXPECT_NE(line.find(c.says), std::string::npos) << line;
    EXPECT_EQ(line.rfind("vorn-cae analyse: "), 0u) << "one message: " << line;
    EXPECT_EQ(out_.str(), "");
    EXPECT_FALSE(fs::exists(folder_ / "out"));
}

std::string const kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

// A closed box of 10 x 10 x 2 mm in two triangles a side.
std::string const kBox =
    "v 0 0 0\nv 10 0 0\nv 10 10 0\nv 0 10 0\nv 0 0 2\nv 10 0 2\nv 10 10 2\nv 0 10 2\n"
    "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\nf 2 3 7\nf 2 7 6\nf 3 4 8\n"
    "f 3 8 7\nf 4 1 5\nf 4 5 8\n";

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
                    "20000 triangles need about", 1000000},
        // Read and traced, but no ray found a wall: said plainly, not plotted.
        RefusedCase{"open_sheet", "sheet.obj",
                    "v 0 0 0\nv 10 0 0\nv 10 10 0\nv 0 10 0\nf 1 2 3\nf 1 3 4\n",
                    "no wall found anywhere: open surface with 4 open edges"},
        RefusedCase{"no_far_wall", "box.obj", kBox,
                    "no wall found anywhere: no far wall within --max-thickness "
                    "0.500 mm",
                    0, 0.5}),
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

struct SizeCase {
    std::string name;
    double side;          ///< of the generated plate, in the file's unit
    std::string unit;     ///< as --unit gives it
    double mm_per_unit;   ///< its scale
    std::string warning;  ///< in the warning; empty: none
};

std::ostream& operator<<(std::ostream& out, SizeCase const& c) {
    return out << c.name;
}

class PartSizeTest : public AnalyseCommandTest, public ::testing::WithParamInterface<SizeCase> {};

// A part in another unit than its file says is plotted, with one line saying what was found.
TEST_P(PartSizeTest, AnOddSizeIsWarnedOfNamingTheUnit) {
    SizeCase const& c = GetParam();
    options_.part = (folder_ / "plate.stl").string();
    ASSERT_TRUE(vorn_analysis::WriteStl(
        options_.part, vorn_analysis::MakePlate(c.side, c.side / 2, c.side / 10, c.side / 10),
        true));
    options_.unit = c.unit;
    options_.mm_per_unit = c.mm_per_unit;
    ASSERT_EQ(Run(), 0) << errors_.str();
    std::string const errors = errors_.str();
    std::size_t const at = errors.find("vorn-cae analyse: ");
    if (c.warning.empty()) {
        EXPECT_EQ(at, std::string::npos) << errors;
        return;
    }
    ASSERT_NE(at, std::string::npos) << errors;
    std::string const line = errors.substr(at, errors.find('\n', at) - at);
    EXPECT_NE(line.find(c.warning), std::string::npos) << line;
    EXPECT_NE(line.find("--unit"), std::string::npos) << line;
    EXPECT_TRUE(fs::is_regular_file(folder_ / "out" / "thickness.csv"));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PartSizeTest,
    ::testing::Values(SizeCase{"metres_read_as_mm", 0.02, "mm", 1.0,
                               "0.020 mm across (under 1 mm)"},
                      SizeCase{"mm_read_as_metres", 20, "m", 1000.0,
                               "20000.000 mm across (over 10 m) with its coordinates read in m"},
                      SizeCase{"a_moulded_part", 20, "mm", 1.0, ""},
                      SizeCase{"just_one_mm", 1, "mm", 1.0, ""}),
    [](auto const& info) { return info.param.name; });

// faces.csv's rows: the column `name` of each.
std::vector<std::map<std::string, std::string>> CsvRows(fs::path const& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    std::vector<std::string> names;
    std::istringstream header(line);
    for (std::string name; std::getline(header, name, ',');)
        names.push_back(name);
    std::vector<std::map<std::string, std::string>> rows;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::map<std::string, std::string> row;
        std::string field;
        for (std::string const& name : names) {
            std::getline(fields, field, ',');
            row[name] = field;
        }
        rows.push_back(row);
    }
    return rows;
}

struct FailBelowCase {
    std::string name;
    double limit;
    int status;
};

std::ostream& operator<<(std::ostream& out, FailBelowCase const& c) {
    return out << c.name;
}

class FailBelowTest : public AnalyseCommandTest,
                      public ::testing::WithParamInterface<FailBelowCase> {};

// A 2 mm plate: a limit above its wall fails the check, one below it passes. The legend of 0 to
// 12 mm puts the range mesh's upper limit, to which faces.csv gives the area below, at 3 mm.
TEST_P(FailBelowTest, ExitsThreeWithTheThinAreaAsFacesCsvGivesIt) {
    FailBelowCase const& c = GetParam();
    options_.part = (folder_ / "plate.stl").string();
    ASSERT_TRUE(
        vorn_analysis::WriteStl(options_.part, vorn_analysis::MakePlate(20, 10, 2, 1.0), true));
    options_.fail_below_set = true;
    options_.fail_below = c.limit;
    options_.plot.legend.fixed_range = true;
    options_.plot.legend.range_min = 0.0;
    options_.plot.legend.range_max = 12.0;
    ASSERT_EQ(Run(), c.status) << errors_.str();
    for (char const* file : {"thickness.png", "range.png", "thickness.csv", "faces.csv",
                             "thickness.vtu", "thickness.html"})
        EXPECT_TRUE(fs::is_regular_file(folder_ / "out" / file)) << file;
    EXPECT_NE(out_.str().find("files "), std::string::npos) << "the summary is printed";
    std::string const errors = errors_.str();
    std::size_t const at = errors.find("vorn-cae analyse: ");
    if (c.status == 0) {
        EXPECT_EQ(at, std::string::npos) << errors;
        return;
    }
    ASSERT_NE(at, std::string::npos) << errors;
    std::string const line = errors.substr(at);
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line, the last: " << line;

    double area = 0.0, thinnest = 1e300;
    std::size_t faces = 0;
    for (auto const& row : CsvRows(folder_ / "out" / "faces.csv")) {
        double const below = std::stod(row.at("area_below_range_upper"));
        area += below;
        faces += below > 0.0 ? 1 : 0;
        if (!row.at("min").empty()) thinnest = std::min(thinnest, std::stod(row.at("min")));
    }
    std::string const prefix =
        "vorn-cae analyse: " + vorn_cli::QuoteForMessage(options_.part) + ": ";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    double const said_area = std::stod(line.substr(prefix.size()));
    EXPECT_NEAR(said_area, area, 5e-4) << line;
    EXPECT_GT(said_area, 300.0) << "at least the plate's two sides of 200 mm2";
    std::string const on = " mm on " + std::to_string(faces) + " faces; the thinnest ";
    std::size_t const spot = line.find(on);
    ASSERT_NE(spot, std::string::npos) << on << " in " << line;
    EXPECT_NEAR(std::stod(line.substr(spot + on.size())), thinnest, 5e-4) << line;
    EXPECT_NE(line.find(" mm at ("), std::string::npos) << line;
    EXPECT_NE(line.find(") on \"face "), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Limits, FailBelowTest,
                         ::testing::Values(FailBelowCase{"thinner_than_the_limit", 3.0, 3},
                                           FailBelowCase{"thicker_than_the_limit", 0.5, 0}),
                         [](auto const& info) { return info.param.name; });

}  // namespace
