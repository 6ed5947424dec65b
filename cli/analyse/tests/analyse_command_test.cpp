// The analyse command from the part's file to the plot files: a generated bracket end to end, bad
// parts refused with one line, exit status 2 and nothing written, odd sizes warned of,
// --fail-below's exit status and line, --files and --quiet, and several parts in one call with
// their summaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "analyse/analyse_run.h"
#include "analyse/analyse_summaries.h"
#include "analyse/tests/test_folder.h"
#include "analysis/tests/hostile_part_files.h"
#include "json_writer.h"
#include "message_quote.h"
#include "parts/generated_parts.h"
#include "plot/writers/plot_writers.h"

namespace {

namespace fs = std::filesystem;

class AnalyseCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = vorn_analyse_test::FreshTestFolder("vorn_analyse_");
        options_ = vorn_analyse_test::QuickRunOptions(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Analyses `part_` alone.
    int Run() { return RunParts({part_}); }

    int RunParts(std::vector<std::string> parts) {
        out_.str("");
        errors_.str("");
        options_.parts = std::move(parts);
        return vorn_analyse::RunAnalyse(options_, out_, errors_);
    }

    fs::path folder_;
    std::string part_;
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
    part_ = (folder_ / "bracket.stl").string();
    ASSERT_TRUE(vorn_analysis::WriteStl(part_, vorn_analysis::MakeLBracket(1.0), true));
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
    part_ = (folder_ / "bracket.stl").string();
    ASSERT_TRUE(vorn_analysis::WriteStl(part_, vorn_analysis::MakeLBracket(1.0), true));
    ASSERT_EQ(Run(), 0) << errors_.str();
    std::regex const doubled("face [0-9]+ face [0-9]+");
    std::map<std::string, std::string> const texts = {
        {"summary", out_.str()},
        {"thickness.msh", FileText(folder_ / "out" / "thickness.msh")},
        {"thickness.html", FileText(folder_ / "out" / "thickness.html")},
        {"faces.csv", FileText(folder_ / "out" / "faces.csv")},
        {"thickness.glb", FileText(folder_ / "out" / "thickness.glb")}};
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
    part_ = (folder_ / c.file).string();
    std::ofstream(part_, std::ios::binary) << c.bytes;
    options_.memory_limit = c.memory_limit;
    options_.thickness.max_thickness = c.max_thickness;
    // The out folder and a folder above it are missing: neither is left behind.
    options_.plot.out_dir = (folder_ / "out" / "deeper").string();
    EXPECT_EQ(Run(), 2);
    std::string const line = errors_.str();
    EXPECT_EQ(line.rfind("vorn-cae analyse: " + vorn_cli::QuoteForMessage(part_) + ": ", 0), 0u)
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
    part_ = (folder_ / "plate.off").string();
    ASSERT_TRUE(vorn_analysis::WriteOff(part_, vorn_analysis::MakePlate(10, 6, 2, 1.0)));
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
    part_ = (folder_ / "bracket.stl").string();
    ASSERT_TRUE(vorn_analysis::WriteStl(part_, vorn_analysis::MakeLBracket(1.0), true));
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
    part_ = vorn_analysis_tests::MakeHostilePart(GetParam(), folder_);
    if (part_.empty()) GTEST_SKIP() << "no such file on this platform";
    EXPECT_EQ(Run(), 2);
    std::string const line = errors_.str();
    EXPECT_EQ(line.rfind("vorn-cae analyse: " + vorn_cli::QuoteForMessage(part_) + ": ", 0), 0u)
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
    part_ = (folder_ / "bad\xff.zzz").string();
    std::ofstream(part_, std::ios::binary) << "not a mesh\n";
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
    part_ = (folder_ / "plate.stl").string();
    ASSERT_TRUE(vorn_analysis::WriteStl(
        part_, vorn_analysis::MakePlate(c.side, c.side / 2, c.side / 10, c.side / 10), true));
    options_.unit = c.unit;
    options_.mm_per_unit = c.mm_per_unit;
    ASSERT_EQ(Run(), 0) << errors_.str();
    std::string const errors = errors_.str();
    std::size_t const at = errors.find("vorn-cae analyse: ");
    if (c.warning.empty()) {
        EXPECT_EQ(at, std::string::npos) << errors;
        EXPECT_EQ(FileText(folder_ / "out" / "thickness.html").find("check --unit"),
                  std::string::npos);
        return;
    }
    ASSERT_NE(at, std::string::npos) << errors;
    std::string const line = errors.substr(at, errors.find('\n', at) - at);
    EXPECT_NE(line.find(c.warning), std::string::npos) << line;
    EXPECT_NE(line.find("--unit"), std::string::npos) << line;
    EXPECT_TRUE(fs::is_regular_file(folder_ / "out" / "thickness.csv"));
    // The pictures and the page, which outlive the warning, say it beside the part's name.
    std::string const size = c.warning.substr(0, c.warning.find(" ("));
    EXPECT_NE(FileText(folder_ / "out" / "thickness.html")
                  .find("plate.stl (" + size + " as read in " + c.unit + ": check --unit)"),
              std::string::npos)
        << size;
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
    part_ = (folder_ / "plate.stl").string();
    ASSERT_TRUE(vorn_analysis::WriteStl(part_, vorn_analysis::MakePlate(20, 10, 2, 1.0), true));
    options_.fail_below_set = true;
    options_.fail_below = c.limit;
    options_.plot.legend.fixed_range = true;
    options_.plot.legend.range_min = 0.0;
    options_.plot.legend.range_max = 12.0;
    ASSERT_EQ(Run(), c.status) << errors_.str();
    for (char const* file : {"thickness.png", "range.png", "thickness.csv", "faces.csv",
                             "thickness.vtu", "thickness.html", "thickness.glb", "thickness.ply"})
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
    std::string const prefix = "vorn-cae analyse: " + vorn_cli::QuoteForMessage(part_) + ": ";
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

// The cells of one CSV line, with quoted cells unquoted.
std::vector<std::string> CsvCells(std::string const& line) {
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char const c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            cells.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            cells.emplace_back();
        } else {
            cells.back() += c;
        }
    }
    return cells;
}

// summary.csv's rows by its header's names.
std::vector<std::map<std::string, std::string>> SummaryRows(fs::path const& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    std::vector<std::string> const names = CsvCells(line);
    std::vector<std::map<std::string, std::string>> rows;
    while (std::getline(in, line)) {
        std::vector<std::string> const cells = CsvCells(line);
        EXPECT_EQ(cells.size(), names.size()) << line;
        std::map<std::string, std::string> row;
        for (std::size_t i = 0; i < names.size() && i < cells.size(); ++i)
            row[names[i]] = cells[i];
        rows.push_back(row);
    }
    return rows;
}

std::string ReadBytes(fs::path const& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

vorn_cli::Json ReadJson(fs::path const& file) {
    return vorn_cli::Json::parse(ReadBytes(file));
}

// The thinnest value faces.csv gives of the part whose files are in `folder`.
double FacesCsvThinnest(fs::path const& folder) {
    double thinnest = 1e300;
    for (auto const& row : CsvRows(folder / "faces.csv"))
        if (!row.at("min").empty()) thinnest = std::min(thinnest, std::stod(row.at("min")));
    return thinnest;
}

// The files in `folder`, by name.
std::vector<std::string> FilesIn(fs::path const& folder) {
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class AnalyseBatchTest : public AnalyseCommandTest {
protected:
    // A plate `thickness` mm thick in `name` under the test's folder.
    std::string Plate(std::string const& name, double thickness) {
        fs::path const path = folder_ / name;
        fs::create_directories(path.parent_path());
        EXPECT_TRUE(vorn_analysis::WriteStl(
            path.string(), vorn_analysis::MakePlate(20, 10, thickness, 1.0), true));
        return path.string();
    }
    std::string Garbage(std::string const& name) {
        std::string const path = (folder_ / name).string();
        std::ofstream(path, std::ios::binary) << "not a mesh\n";
        return path;
    }
    fs::path Out() const { return options_.plot.out_dir; }
};

// A good part, a file that is no mesh and the first part's name again: the bad one is refused
// without stopping the others, the name twice gets a folder of its own, and both summaries say
// so, with each part's thinnest value as its own faces.csv gives it.
TEST_F(AnalyseBatchTest, AGarbageFileAndANameTwiceAreSaidInBothSummaries) {
    std::vector<std::string> const parts = {Plate("plate.stl", 2.0), Garbage("junk.stl"),
                                            Plate("again/plate.stl", 3.0)};
    ASSERT_EQ(RunParts(parts), 2) << errors_.str();
    EXPECT_EQ(FilesIn(Out()),
              (std::vector<std::string>{"plate", "plate-2", "summary.csv", "summary.json"}));
    std::string const refusal = errors_.str().substr(
        errors_.str().find("vorn-cae analyse: " + vorn_cli::QuoteForMessage(parts[1]) + ": "));
    std::string const status = refusal.substr(18, refusal.find('\n') - 18);
    EXPECT_NE(out_.str().find("part 2             refused: " + status), std::string::npos)
        << out_.str();
    EXPECT_NE(out_.str().find("into " + (Out() / "plate-2").string() + " (\"plate\" taken before)"),
              std::string::npos)
        << out_.str();

    vorn_cli::Json const summary = ReadJson(Out() / "summary.json");
    EXPECT_EQ(summary.at("exit_status"), 2);
    vorn_cli::Json const& json = summary.at("parts");
    ASSERT_EQ(json.size(), 3u);
    std::vector<std::map<std::string, std::string>> const csv = SummaryRows(Out() / "summary.csv");
    ASSERT_EQ(csv.size(), 3u);
    struct Expected {
        char const* folder;
        char const* status;
        int exit_status;
        double thickness;
        int triangles;
    };
    Expected const expected[] = {
        {"plate", "ok", 0, 2.0, 1040}, {"", "", 2, 0.0, 0}, {"plate-2", "ok", 0, 3.0, 1160}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(parts[i]);
        Expected const& e = expected[i];
        std::string const wanted = e.exit_status == 2 ? status : e.status;
        EXPECT_EQ(json[i].at("file"), parts[i]);
        EXPECT_EQ(csv[i].at("file"), parts[i]);
        EXPECT_EQ(json[i].at("status"), wanted);
        EXPECT_EQ(csv[i].at("status"), wanted);
        EXPECT_EQ(json[i].at("exit_status"), e.exit_status);
        EXPECT_EQ(csv[i].at("folder"), e.folder);
        if (e.exit_status != 0) {
            EXPECT_TRUE(json[i].at("folder").is_null());
            EXPECT_TRUE(json[i].at("thinnest").is_null());
            EXPECT_EQ(csv[i].at("thinnest_mm"), "");
            EXPECT_EQ(csv[i].at("triangles"), "");
            continue;
        }
        EXPECT_EQ(json[i].at("folder"), e.folder);
        double const thinnest = FacesCsvThinnest(Out() / e.folder);
        EXPECT_NEAR(thinnest, e.thickness, 0.01);
        EXPECT_EQ(json[i].at("thinnest").at("mm").get<double>(), thinnest);
        EXPECT_EQ(std::stod(csv[i].at("thinnest_mm")), thinnest);
        EXPECT_EQ(csv[i].at("thinnest_face"), json[i].at("thinnest").at("face"));
        EXPECT_EQ(json[i].at("triangles"), e.triangles);
        EXPECT_EQ(csv[i].at("triangles"), std::to_string(e.triangles));
        EXPECT_EQ(csv[i].at("shells"), "1");
        EXPECT_EQ(json[i].at("no_result_share"), 0.0);
        EXPECT_EQ(json[i].at("files").at("written").size(), FilesIn(Out() / e.folder).size());
    }
}

// A part that fails while working (here its folder cannot be made: a file has its name) ends the
// batch with exit status 1 over a refusal, and does not stop the part after it.
TEST_F(AnalyseBatchTest, AFailedPartIsMoreSeriousThanARefusedOne) {
    fs::create_directories(Out());
    std::ofstream(Out() / "blocked") << "a file where the part's folder would go\n";
    std::vector<std::string> const parts = {Plate("blocked.stl", 2.0), Garbage("junk.stl"),
                                            Plate("plate.stl", 2.0)};
    ASSERT_EQ(RunParts(parts), 1) << errors_.str();
    vorn_cli::Json const summary = ReadJson(Out() / "summary.json");
    EXPECT_EQ(summary.at("exit_status"), 1);
    vorn_cli::Json const& json = summary.at("parts");
    EXPECT_EQ(json[0].at("exit_status"), 1);
    std::string const failure = json[0].at("status");
    EXPECT_EQ(failure.rfind(vorn_cli::QuoteForMessage(parts[0]) + ": ", 0), 0u) << failure;
    EXPECT_NE(errors_.str().find("vorn-cae analyse: " + failure + "\n"), std::string::npos)
        << errors_.str();
    EXPECT_TRUE(json[0].at("folder").is_null());
    EXPECT_EQ(json[1].at("exit_status"), 2);
    EXPECT_EQ(json[2].at("status"), "ok");
    EXPECT_TRUE(fs::is_regular_file(Out() / "plate" / "faces.csv"));
}

// A part that fails once its folder is made (a plug-in that is no library) leaves nothing of its
// run: its folder, made by the run, is taken away again, alone as in a batch.
TEST_F(AnalyseBatchTest, AFailedPartLeavesNothingOfItsRun) {
    part_ = Plate("plate.stl", 2.0);
    options_.plot.plugin_path = part_;
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(errors_.str().find('\n'), errors_.str().size() - 1) << errors_.str();
    EXPECT_FALSE(fs::exists(Out()));
    EXPECT_EQ(RunParts({part_, part_}), 1);
    EXPECT_EQ(FilesIn(Out()), (std::vector<std::string>{"summary.csv", "summary.json"}));
}

// Exit status 3 where a part is thinner than --fail-below and none is worse; the thick one is ok.
TEST_F(AnalyseBatchTest, APartThinnerThanFailBelowGivesExitThree) {
    options_.fail_below_set = true;
    options_.fail_below = 2.5;
    std::vector<std::string> const parts = {Plate("thin.stl", 2.0), Plate("thick.stl", 3.0)};
    ASSERT_EQ(RunParts(parts), 3) << errors_.str();
    vorn_cli::Json const json = ReadJson(Out() / "summary.json").at("parts");
    EXPECT_EQ(json[0].at("status"), "thin");
    EXPECT_EQ(json[0].at("exit_status"), 3);
    EXPECT_GT(json[0].at("fail_below").at("area_mm2").get<double>(), 400.0);
    EXPECT_EQ(json[1].at("status"), "ok");
    EXPECT_EQ(json[1].at("fail_below").at("area_mm2"), 0.0);
    std::vector<std::map<std::string, std::string>> const csv = SummaryRows(Out() / "summary.csv");
    EXPECT_EQ(csv[0].at("status"), "thin");
    EXPECT_EQ(csv[0].at("exit_status"), "3");
    EXPECT_EQ(csv[1].at("status"), "ok");
}

// A part's files are the same whether it runs alone or in a batch, byte for byte: only the
// folder differs.
TEST_F(AnalyseBatchTest, APartAloneAndInABatchWritesTheSameBytes) {
    std::string const plate = Plate("plate.stl", 2.0);
    part_ = plate;
    ASSERT_EQ(Run(), 0) << errors_.str();
    fs::path const alone = Out();
    options_.plot.out_dir = (folder_ / "batch").string();
    ASSERT_EQ(RunParts({plate, Plate("other.stl", 3.0)}), 0) << errors_.str();
    std::vector<std::string> files = FilesIn(alone);
    files.erase(std::find(files.begin(), files.end(), "summary.json"));
    EXPECT_EQ(files, FilesIn(Out() / "plate"));
    for (std::string const& file : files)
        EXPECT_TRUE(ReadBytes(alone / file) == ReadBytes(Out() / "plate" / file)) << file;
}

// One part alone writes summary.json too, with the one part in it, its folder the out folder
// itself, everything the printed summary says, and its phases named as printed.
TEST_F(AnalyseBatchTest, OnePartAloneWritesSummaryJsonOfOnePart) {
    part_ = Plate("plate.stl", 2.0);
    options_.plot.legend.below_set = true;
    options_.plot.legend.below = 2.5;
    ASSERT_EQ(Run(), 0) << errors_.str();
    EXPECT_FALSE(fs::exists(Out() / "summary.csv"));
    vorn_cli::Json const summary = ReadJson(Out() / "summary.json");
    EXPECT_EQ(summary.at("exit_status"), 0);
    ASSERT_EQ(summary.at("parts").size(), 1u);
    vorn_cli::Json const& part = summary.at("parts")[0];
    EXPECT_EQ(part.at("folder"), ".");
    EXPECT_EQ(part.at("status"), "ok");
    std::vector<std::string> phases;
    for (vorn_cli::Json const& phase : part.at("phases")) {
        phases.push_back(phase.at("name"));
        EXPECT_NE(out_.str().find("  " + phases.back() + " "), std::string::npos) << phases.back();
    }
    EXPECT_EQ(phases, (std::vector<std::string>{"read", "faces", "scene", "bodies", "rays",
                                                "record", "plug-in", "files"}));
    std::vector<std::string> files;
    for (vorn_cli::Json const& file : part.at("phases").back().at("parts"))
        files.push_back(file.at("name"));
    EXPECT_EQ(files.front(), "merge nodes");
    // Every file the summary names is in place, and the area below --below is faces.csv's.
    std::vector<std::string> const written = part.at("files").at("written");
    std::string files_line = "files              in " + Out().string() + ":";
    for (std::string const& file : written)
        files_line += " " + file;
    EXPECT_NE(out_.str().find(files_line + "\n"), std::string::npos) << out_.str();
    // The 2 mm plate is thinner than 2.5 everywhere: the area below is the part's whole area.
    double area = 0.0;
    for (auto const& row : CsvRows(Out() / "faces.csv"))
        area += std::stod(row.at("area"));
    EXPECT_NEAR(part.at("below").at("area_mm2").get<double>(), area, 1e-9 * area);
    EXPECT_EQ(part.at("below").at("mm"), 2.5);
    EXPECT_EQ(part.at("range_mesh").at("holds"), "the walls thinner than 2.500 mm");
    EXPECT_EQ(part.at("method").at("name"), "sphere");
    EXPECT_EQ(part.at("rays").at("cast"), part.at("rays").at("valid"));
    EXPECT_EQ(part.at("allocations_outstanding"), 0);
}

struct WallsNoteCase {
    std::string name;
    vorn_analysis::ThicknessMethod method;
    /// The note's form; its first number is summary.json's rays.cast, a second one (the
    /// balls' queries) its method.point_queries.
    std::string form;
};

std::ostream& operator<<(std::ostream& out, WallsNoteCase const& c) {
    return out << c.name;
}

class WallsNoteTest : public AnalyseBatchTest,
                      public ::testing::WithParamInterface<WallsNoteCase> {};

// The walls phase's note says what the method did, in the printed table and in summary.json:
// the inscribed balls their balls and nearest-point queries and the queries' rate, the ray
// methods their rays and the rays' rate; its counts are the summary's own.
TEST_P(WallsNoteTest, SaysWhatTheMethodDid) {
    WallsNoteCase const& c = GetParam();
    part_ = Plate("plate.stl", 2.0);
    options_.thickness.method = c.method;
    ASSERT_EQ(Run(), 0) << errors_.str();
    vorn_cli::Json const part = ReadJson(Out() / "summary.json").at("parts")[0];
    std::string note;
    for (vorn_cli::Json const& phase : part.at("phases"))
        if (phase.at("name") == "rays") note = phase.at("note");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(note, match, std::regex(c.form))) << note;
    long long const cast = part.at("rays").at("cast");
    EXPECT_GT(cast, 0);
    EXPECT_EQ(std::stoll(match[1]), cast);
    if (match.size() > 2) {
        long long const queries = part.at("method").at("point_queries");
        EXPECT_GE(queries, cast) << "a query or more a ball";
        EXPECT_EQ(std::stoll(match[2]), queries);
    }
    std::istringstream printed(out_.str());
    std::string line, table_line;
    while (std::getline(printed, line))
        if (line.rfind("  rays ", 0) == 0) table_line = line;
    EXPECT_TRUE(table_line.size() > note.size() &&
                table_line.compare(table_line.size() - note.size(), note.size(), note) == 0)
        << table_line;
}

INSTANTIATE_TEST_SUITE_P(
    Methods, WallsNoteTest,
    ::testing::Values(
        WallsNoteCase{"sphere", vorn_analysis::ThicknessMethod::Sphere,
                      "^([0-9]+) balls, ([0-9]+) nearest-point queries, [0-9]+\\.[0-9]{2} "
                      "million queries/s on 2 threads$"},
        WallsNoteCase{"cone", vorn_analysis::ThicknessMethod::Cone,
                      "^([0-9]+) rays, [0-9]+\\.[0-9]{2} million rays/s on 2 threads$"},
        WallsNoteCase{"ray", vorn_analysis::ThicknessMethod::Ray,
                      "^([0-9]+) rays, [0-9]+\\.[0-9]{2} million rays/s on 2 threads$"}),
    [](auto const& info) { return info.param.name; });

// Each writer of the table alone: only its file is written (and the run's summary.json), and
// the summary names the others as left out.
class AnalyseFilesTest : public AnalyseBatchTest,
                         public ::testing::WithParamInterface<std::string> {};

TEST_P(AnalyseFilesTest, OnlyTheChosenFileIsWritten) {
    vorn_plot::PlotWriter const* writer = vorn_plot::FindPlotWriter(GetParam());
    ASSERT_NE(writer, nullptr);
    if (writer->picture && !vorn_plot::PicturesAvailable()) GTEST_SKIP() << "no pictures here";
    part_ = Plate("plate.stl", 2.0);
    options_.plot.files = GetParam();
    // With a section every row of the table is a file of the plot, section.png included.
    options_.plot.section = vorn_plot::PlotSection{true, 0, 10.0};
    ASSERT_EQ(Run(), 0) << errors_.str();
    std::vector<std::string> expected = {GetParam(), "summary.json"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(Out()), expected);
    std::string left_out;
    for (vorn_plot::PlotWriter const& other : vorn_plot::PlotWriters())
        if (other.file != GetParam()) left_out += std::string(" ") + other.file;
    EXPECT_NE(out_.str().find(": " + GetParam() + "; left out by --files:" + left_out + "\n"),
              std::string::npos)
        << out_.str();
    vorn_cli::Json const summary = ReadJson(Out() / "summary.json");
    vorn_cli::Json const& files = summary.at("parts")[0].at("files");
    EXPECT_EQ(files.at("written").get<std::vector<std::string>>(),
              std::vector<std::string>{GetParam()});
    EXPECT_EQ(files.at("left_out").size(), vorn_plot::PlotWriters().size() - 1);
}

std::vector<std::string> WriterFiles() {
    std::vector<std::string> files;
    for (vorn_plot::PlotWriter const& writer : vorn_plot::PlotWriters())
        files.emplace_back(writer.file);
    return files;
}

INSTANTIATE_TEST_SUITE_P(EachWriter, AnalyseFilesTest, ::testing::ValuesIn(WriterFiles()),
                         [](auto const& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST_F(AnalyseBatchTest, AnUnknownFileNameIsRefusedBeforeAnyWork) {
    part_ = Plate("plate.stl", 2.0);
    options_.plot.files = "png,frob";
    EXPECT_EQ(Run(), 2);
    EXPECT_EQ(errors_.str().rfind("vorn-cae analyse: --files: unknown name \"frob\"; the names "
                                  "are picture (thickness.png), ",
                                  0),
              0u)
        << errors_.str();
    EXPECT_EQ(errors_.str().find('\n'), errors_.str().size() - 1) << errors_.str();
    EXPECT_EQ(out_.str(), "");
    EXPECT_FALSE(fs::exists(Out()));
}

// --quiet: nothing but the errors, for one part and for several; a warning is kept in
// summary.json instead.
TEST_F(AnalyseBatchTest, QuietPrintsOnlyTheErrors) {
    options_.plot.quiet = true;
    part_ = (folder_ / "tiny.stl").string();
    ASSERT_TRUE(
        vorn_analysis::WriteStl(part_, vorn_analysis::MakePlate(0.02, 0.01, 0.002, 0.002), true));
    ASSERT_EQ(Run(), 0) << errors_.str();
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(errors_.str(), "");
    vorn_cli::Json const warnings = ReadJson(Out() / "summary.json").at("parts")[0].at("warnings");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].get<std::string>().find("under 1 mm"), std::string::npos) << warnings;

    std::string const junk = Garbage("junk.stl");
    EXPECT_EQ(RunParts({Plate("plate.stl", 2.0), junk}), 2);
    EXPECT_EQ(out_.str(), "");
    std::string const errors = errors_.str();
    EXPECT_EQ(errors.rfind("vorn-cae analyse: " + vorn_cli::QuoteForMessage(junk) + ": ", 0), 0u)
        << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
}

// The most serious status of the parts is the command's: a failure over a refusal over a thin
// part over done.
TEST(MostSeriousTest, AFailureOverARefusalOverAThinPart) {
    using vorn_analyse::MostSerious;
    EXPECT_EQ(MostSerious(0, 0), 0);
    EXPECT_EQ(MostSerious(0, 3), 3);
    EXPECT_EQ(MostSerious(3, 2), 2);
    EXPECT_EQ(MostSerious(2, 3), 2);
    EXPECT_EQ(MostSerious(2, 1), 1);
    EXPECT_EQ(MostSerious(1, 0), 1);
    EXPECT_EQ(MostSerious(1, 2), 1);
}

struct FoldersCase {
    std::string name;
    std::vector<std::string> parts;
    std::vector<std::string> folders;
};

std::ostream& operator<<(std::ostream& out, FoldersCase const& c) {
    return out << c.name;
}

class PartFoldersTest : public ::testing::TestWithParam<FoldersCase> {};

TEST_P(PartFoldersTest, EachPartGetsAFolderOfItsOwn) {
    EXPECT_EQ(vorn_analyse::PartFolders(GetParam().parts), GetParam().folders);
}

INSTANTIATE_TEST_SUITE_P(
    Names, PartFoldersTest,
    ::testing::Values(
        FoldersCase{"stems", {"a.stl", "dir/b.step", "c"}, {"a", "b", "c"}},
        FoldersCase{
            "a_name_twice_and_thrice", {"a.stl", "x/a.stl", "y/a.obj"}, {"a", "a-2", "a-3"}},
        FoldersCase{
            "a_name_like_a_taken_one", {"a.stl", "a.obj", "a-2.stl"}, {"a", "a-2", "a-2-2"}},
        FoldersCase{"names_differing_in_case_only", {"Part.stl", "part.stl"}, {"Part", "part-2"}},
        FoldersCase{"the_summaries_names",
                    {"summary.csv.stl", "Summary.JSON.obj"},
                    {"summary.csv-2", "Summary.JSON-2"}},
        FoldersCase{"no_name", {"", "dir/", "..", "x/.."}, {"part", "part-2", "part-3", "part-4"}}),
    [](auto const& info) { return info.param.name; });

// summary.csv's text cells run nothing in a spreadsheet and break no row.
TEST(SummaryCsvTest, TextCellsAreNeutralisedAsFacesCsvNeutralisesNames) {
    vorn_analyse::PartReport report;
    report.file = "=HYPERLINK(1).stl";
    report.folder = "@x";
    report.status = "\"=x.stl\": a, b\nc";
    report.plotted = true;
    report.thinnest.found = true;
    report.thinnest.value = 1.5;
    report.thinnest.face_name = "-face\x1b[31m";
    fs::path const folder = fs::path(::testing::TempDir()) / "vorn_summary_csv";
    fs::create_directories(folder);
    std::string error;
    ASSERT_TRUE(vorn_analyse::WriteSummaries({report}, folder.string(), 0, true, error)) << error;
    std::string const text = ReadBytes(folder / "summary.csv");
    std::string const row = text.substr(text.find('\n') + 1);
    EXPECT_EQ(row.rfind("'=HYPERLINK(1).stl,'@x,\"\"\"=x.stl\"\": a, b\\u000ac\",0,", 0), 0u)
        << row;
    EXPECT_NE(row.find(",1.5,0,0,0,'-face\\u001b[31m,"), std::string::npos) << row;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    EXPECT_EQ(ReadJson(folder / "summary.json").at("parts")[0].at("thinnest").at("face"),
              "-face\x1b[31m");
    fs::remove_all(folder);
}

}  // namespace
