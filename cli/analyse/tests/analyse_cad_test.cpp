// The analyse command on a CAD model: a box written as a BREP file goes through the CAD phases,
// its six B-rep faces are the plot's faces, and the unit given scales it.
#include <gtest/gtest.h>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepTools.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Controller.hxx>
#include <STEPControl_Writer.hxx>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "analyse/analyse_run.h"
#include "analyse/tests/test_folder.h"

namespace {

namespace fs = std::filesystem;

class AnalyseCadTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = vorn_analyse_test::FreshTestFolder("vorn_analyse_cad_");
        options_ = vorn_analyse_test::QuickRunOptions(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
    vorn_analyse::AnalyseOptions options_;
};

TEST_F(AnalyseCadTest, ABoxInCentimetresGivesItsSixFacesAndItsWallsInMillimetres) {
    std::string const part = (folder_ / "box.BREP").string();
    ASSERT_TRUE(BRepTools::Write(BRepPrimAPI_MakeBox(4, 2, 1).Shape(), part.c_str()));
    options_.parts = {part};
    options_.unit = "cm";
    options_.unit_given = true;
    options_.mm_per_unit = 10.0;
    std::ostringstream out, errors;
    ASSERT_EQ(vorn_analyse::RunAnalyse(options_, out, errors), 0) << errors.str();
    std::string const summary = out.str();
    for (char const* line :
         {"coordinates in cm, scaled by 10.0 to mm", "  read CAD ", "  mesh CAD ",
          "CAD                BREP, 6 faces (0 named by the file)", "sewing             not needed",
          "faces not meshed   0",
          "faces              6 B-rep faces of the model, 6 with a face mesh",
          "1 shell, 1 closed; 0 open edges"})
        EXPECT_NE(summary.find(line), std::string::npos) << line << "\n" << summary;

    std::ifstream faces(folder_ / "out" / "faces.csv");
    std::string text((std::istreambuf_iterator<char>(faces)), std::istreambuf_iterator<char>());
    for (int f = 1; f <= 6; ++f)
        EXPECT_NE(text.find(",face " + std::to_string(f) + " plane,"), std::string::npos) << text;
    // 40 x 20 x 10 mm: the largest ball inside it is 10 mm across, and it reaches every face's
    // every node, the narrow ends' too.
    EXPECT_NE(summary.find("min 10.000 mm, max 10.000 mm"), std::string::npos) << summary;
    std::ifstream values(folder_ / "out" / "thickness.csv");
    std::string line;
    std::getline(values, line);
    std::size_t ten = 0, all = 0;
    while (std::getline(values, line)) {
        std::string const last = line.substr(line.rfind(',') + 1);
        if (last.empty()) continue;
        ++all;
        ten += std::abs(std::stod(last) - 10.0) < 0.01 ? 1 : 0;
    }
    EXPECT_EQ(ten, all) << ten << " of " << all;
}

// A file whose own unit scales a part to under 1 mm: the warning and the pictures name the unit
// the file gave its coordinates in, which is what --unit would override.
TEST_F(AnalyseCadTest, AnOddSizeNamesTheFilesOwnUnit) {
    std::string const part = (folder_ / "tiny.step").string();
    STEPControl_Controller::Init();
    Interface_Static::SetCVal("write.step.unit", "INCH");
    STEPControl_Writer writer;
    writer.Transfer(BRepPrimAPI_MakeBox(0.5, 0.25, 0.1).Shape(), STEPControl_AsIs);
    ASSERT_EQ(writer.Write(part.c_str()), IFSelect_RetDone);
    Interface_Static::SetCVal("write.step.unit", "MM");
    options_.parts = {part};
    std::ostringstream out, errors;
    ASSERT_EQ(vorn_analyse::RunAnalyse(options_, out, errors), 0) << errors.str();
    EXPECT_NE(out.str().find("coordinates in inch, the file's unit"), std::string::npos)
        << out.str();
    EXPECT_NE(errors.str().find("0.500 mm across (under 1 mm) with its coordinates read in inch;"),
              std::string::npos)
        << errors.str();
    std::ifstream page(folder_ / "out" / "thickness.html");
    std::string const text((std::istreambuf_iterator<char>(page)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("tiny.step (0.500 mm across as read in inch: check --unit)"),
              std::string::npos);
}

}  // namespace
