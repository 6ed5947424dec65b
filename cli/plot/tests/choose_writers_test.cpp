// Tests of --files: the names a user types choose rows of the writers' table, and a name that
// chooses none is refused with every name there is.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "plot/writers/plot_writers.h"

namespace {

// Runs ChooseWriters over lists of names, endings and file names and compares the files of the
// chosen rows with those expected, in the table's order. An accepted list is then passed to
// FilesLeftOut, which must give the rest of the table. A refused list must return false with an
// error of one line that quotes the bad name and goes on to the names there are. Expectations that
// concern the whole table are read from PlotWriters() at run time.
std::vector<std::string> FilesOf(std::vector<vorn_plot::PlotWriter const*> const& writers) {
    std::vector<std::string> files;
    for (vorn_plot::PlotWriter const* writer : writers)
        files.emplace_back(writer->file);
    return files;
}

std::vector<std::string> EveryFile() {
    std::vector<std::string> files;
    for (vorn_plot::PlotWriter const& writer : vorn_plot::PlotWriters())
        files.emplace_back(writer.file);
    return files;
}

// An empty `files` stands for the whole table, not for no file: the test puts EveryFile() in its
// place.
struct ChoiceCase {
    std::string name;
    std::string list;
    std::vector<std::string> files;  ///< in the table's order
};

// GoogleTest prints a failing case through this operator; without it the parameter would appear as
// raw bytes.
std::ostream& operator<<(std::ostream& out, ChoiceCase const& c) {
    return out << c.name;
}

class ChooseWritersTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseWritersTest, ChoosesTheRowsTheListNames) {
    std::vector<vorn_plot::PlotWriter const*> chosen;
    std::string error;
    ASSERT_TRUE(vorn_plot::ChooseWriters(GetParam().list, chosen, error)) << error;
    std::vector<std::string> const expected =
        GetParam().files.empty() ? EveryFile() : GetParam().files;
    EXPECT_EQ(FilesOf(chosen), expected);
    // Without a section the section picture is no file of the plot, so never one left out.
    vorn_plot::PlotText const no_section;
    // Vectors compare element by element, so this walks the table to get its order. For the list
    // "csv" it holds every file but thickness.csv, faces.csv and section.png.
    std::vector<std::string> left_out;
    for (std::string const& file : EveryFile())
        if (std::find(expected.begin(), expected.end(), file) == expected.end() &&
            file != "section.png")
            left_out.push_back(file);
    EXPECT_EQ(vorn_plot::FilesLeftOut(chosen, no_section), left_out);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ChooseWritersTest,
    ::testing::Values(ChoiceCase{"empty_is_every_file", "", {}},
                      ChoiceCase{"as_the_issue_writes_it",
                                 "png,html",
                                 {"thickness.png", "range.png", "section.png", "thickness.html"}},
                      ChoiceCase{"a_format_by_its_name", "range-picture", {"range.png"}},
                      ChoiceCase{"a_format_by_its_file", "thickness.msh", {"thickness.msh"}},
                      ChoiceCase{"msh_brings_the_option_file_gmsh_reads_with_it",
                                 "msh",
                                 {"thickness.msh", "thickness.msh.opt"}},
                      ChoiceCase{"the_option_file_alone", "opt", {"thickness.msh.opt"}},
                      ChoiceCase{"csv_both_tables", "csv", {"thickness.csv", "faces.csv"}},
                      ChoiceCase{"any_case_spaces_and_the_table_order",
                                 " HTML , Faces.CSV,vtu ",
                                 {"thickness.vtu", "faces.csv", "thickness.html"}},
                      ChoiceCase{"a_file_named_twice_is_written_once",
                                 "png,picture,thickness.png",
                                 {"thickness.png", "range.png", "section.png"}}),
    [](auto const& info) { return info.param.name; });

// `quoted` includes the quotation marks and any escapes, because it is compared with the error's
// text literally.
struct RefusedListCase {
    std::string name;
    std::string list;
    std::string quoted;  ///< the name the line quotes
};

std::ostream& operator<<(std::ostream& out, RefusedListCase const& c) {
    return out << c.name;
}

class RefusedListTest : public ::testing::TestWithParam<RefusedListCase> {};

TEST_P(RefusedListTest, OneLineNamingTheNameAndEveryNameThereIs) {
    std::vector<vorn_plot::PlotWriter const*> chosen;
    std::string error;
    EXPECT_FALSE(vorn_plot::ChooseWriters(GetParam().list, chosen, error));
    // rfind from position 0 can match only at the very start, so a result of 0 means the error
    // begins with these words.
    EXPECT_EQ(error.rfind("unknown name " + GetParam().quoted + "; the names are ", 0), 0u)
        << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    for (vorn_plot::PlotWriter const& writer : vorn_plot::PlotWriters()) {
        EXPECT_NE(error.find(std::string(writer.name) + " (" + writer.file + ")"),
                  std::string::npos)
            << error;
    }
    // The check stops at the third ending, so endings listed after it can change without touching
    // this test.
    EXPECT_NE(error.find("or an ending: png, msh, opt"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, RefusedListTest,
    ::testing::Values(RefusedListCase{"unknown", "png,frob", "\"frob\""},
                      RefusedListCase{"an_empty_name", "png,,html", "\"\""},
                      RefusedListCase{"a_trailing_comma", "png,", "\"\""},
                      RefusedListCase{"a_part_of_a_name", "thick", "\"thick\""},
                      RefusedListCase{"a_control_character_escaped", "p\x1bng", "\"p\\u001bng\""}),
    [](auto const& info) { return info.param.name; });

}  // namespace
