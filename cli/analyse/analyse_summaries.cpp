// summary.json and summary.csv of the analyse command, and its batch's folders.
#include "analyse/analyse_summaries.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "plot/writers/csv_text.h"

namespace vorn_analyse {
namespace {

using vorn_cli::Json;

// Folds case byte by byte, for comparison only: PartFolders looks names up in this form but hands
// back the spelling the part came with.
std::string Lower(std::string text) {
    // The cast matters where char is signed: a byte above 127, as in a UTF-8 name, would be
    // negative, and tolower is undefined for negative values other than EOF.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The caller builds `value` before `known` is looked at, so the expression passed must be valid to
// evaluate even for a figure that was never reached.
Json NullUnless(bool known, Json value) {
    return known ? std::move(value) : Json(nullptr);
}

// A spot's cells: value, x, y, z and the face's name; empty where it was not found.
void WriteSpot(vorn_plot::FileOut& out, bool known, vorn_plot::Spot const& spot) {
    // Each of the five cells brings its own leading comma, so the empty form is five commas and
    // the columns after it stay in place.
    if (!known || !spot.found) {
        out << ",,,,,";
        return;
    }
    out << ',' << spot.value << ',' << spot.at[0] << ',' << spot.at[1] << ',' << spot.at[2] << ','
        << vorn_plot::CsvText(spot.face_name);
}

}  // namespace

// The exit codes do not rise with seriousness, so they are ranked first and the original code is
// returned: for 2 and 1 the ranks are 2 and 3, and the result is 1. A code outside the enum ranks
// with done.
int MostSerious(int a, int b) {
    auto rank = [](int status) {
        switch (status) {
            case kPartFailed:
                return 3;
            case kPartRefused:
                return 2;
            case kPartThin:
                return 1;
            default:
                return 0;
        }
    };
    return rank(a) >= rank(b) ? a : b;
}

std::vector<std::string> PartFolders(std::vector<std::string> const& parts) {
    // Entries are kept in lower case because the lookup below compares them with Lower(name); one
    // added in mixed case would never match.
    std::vector<std::string> taken = {"summary.csv", "summary.json"};
    std::vector<std::string> folders;
    for (std::string const& part : parts) {
        // Only the last ending goes: "summary.csv.stl" leaves "summary.csv", which is taken from
        // the start and so becomes "summary.csv-2".
        std::string stem = std::filesystem::path(part).stem().string();
        // Joined to the out folder, "." would be that folder itself and ".." the one above it, so
        // neither may serve as a part's name.
        if (stem.empty() || stem == "." || stem == "..") stem = "part";
        std::string name = stem;
        // Suffixed names are checked against `taken` as well: "a.stl", "a.obj", "a-2.stl" give
        // "a", "a-2" and "a-2-2". The count starts at 2 again for each part.
        for (int n = 2; std::find(taken.begin(), taken.end(), Lower(name)) != taken.end(); ++n)
            name = stem + "-" + std::to_string(n);
        taken.push_back(Lower(name));
        folders.push_back(name);
    }
    return folders;
}

// WriteSummaryCsv fills its cells by position, not by name, so a column added or moved here needs
// the same change there.
std::vector<std::string> const& SummaryColumns() {
    static std::vector<std::string> const columns = {
        "file",       "folder",        "status",          "exit_status", "triangles",
        "faces",      "shells",        "thinnest_mm",     "thinnest_x",  "thinnest_y",
        "thinnest_z", "thinnest_face", "thickest_mm",     "thickest_x",  "thickest_y",
        "thickest_z", "thickest_face", "no_result_share", "below_mm",    "area_below_mm2",
        "seconds"};
    return columns;
}

void WriteSummaryCsv(std::vector<PartReport> const& reports, vorn_plot::FileOut& out) {
    for (std::size_t c = 0; c < SummaryColumns().size(); ++c)
        out << (c == 0 ? "" : ",") << SummaryColumns()[c];
    out << '\n';
    // Every row needs 20 separators for the 21 columns, however far the part got; that is why the
    // branches below write commas even where they have no figure.
    for (PartReport const& r : reports) {
        out << vorn_plot::CsvText(r.file) << ',' << vorn_plot::CsvText(r.folder) << ','
            << vorn_plot::CsvText(r.status) << ',';
        out.Int(r.exit_status) << ',';
        if (r.read) out.Int(r.triangles);
        out << ',';
        // The comma operator keeps both cells under one `if`; the next line supplies the separator
        // between them when both are empty.
        if (r.prepared) out.Int(r.faces) << ',', out.Int(r.shells);
        if (!r.prepared) out << ',';
        WriteSpot(out, r.plotted, r.thinnest);
        WriteSpot(out, r.plotted, r.thickest);
        out << ',';
        if (r.plotted) out << r.no_result_share;
        out << ',';
        if (r.plotted && r.below_set) out << r.below << ',' << r.below_area;
        // Stands in for the comma between below_mm and area_below_mm2, which the line above writes
        // only along with the figures.
        if (!(r.plotted && r.below_set)) out << ',';
        out << ',' << r.seconds << '\n';
    }
}

Json PartJson(PartReport const& r) {
    Json part{{"file", r.file},
              {"folder", NullUnless(!r.folder.empty(), r.folder)},
              {"status", r.status},
              {"exit_status", r.exit_status},
              {"seconds", vorn_cli::Number(r.seconds)},
              {"triangles", NullUnless(r.read, r.triangles)},
              {"faces", NullUnless(r.prepared, r.faces)},
              {"shells", NullUnless(r.prepared, r.shells)},
              {"thinnest", NullUnless(r.plotted, vorn_plot::SpotJson(r.thinnest))},
              {"thickest", NullUnless(r.plotted, vorn_plot::SpotJson(r.thickest))},
              {"no_result_share", NullUnless(r.plotted, vorn_cli::Number(r.no_result_share))},
              {"below", NullUnless(r.plotted && r.below_set,
                                   Json{{"mm", vorn_cli::Number(r.below)},
                                        {"area_mm2", vorn_cli::Number(r.below_area)}})},
              {"fail_below", NullUnless(r.plotted && r.fail_below_set,
                                        Json{{"mm", vorn_cli::Number(r.fail_below)},
                                             {"area_mm2", vorn_cli::Number(r.thin.area)},
                                             {"faces", r.thin.faces}})},
              {"warnings", r.warnings},
              {"phases", vorn_plot::PhasesJson(r.phases)}};
    // Merged last, so a key in `details` that equals one set above replaces its value.
    for (auto const& [key, value] : r.details.items())
        part[key] = value;
    return part;
}

// The exit status is written as the caller gives it; it is not worked out again from the reports.
Json SummaryDocument(std::vector<PartReport> const& reports, std::string const& out_dir,
                     int exit_status) {
    Json parts = Json::array();
    for (PartReport const& report : reports)
        parts.push_back(PartJson(report));
    return Json{{"program", "vorn-cae"},      {"version", VORN_CAE_VERSION},
                {"command", "analyse"},       {"out", out_dir},
                {"exit_status", exit_status}, {"parts", std::move(parts)}};
}

bool WriteSummaries(std::vector<PartReport> const& reports, std::string const& folder,
                    int exit_status, bool with_csv, std::string& error) {
    // Both summaries go through this one OutFiles, and Commit comes only after each has closed
    // without error; an early return skips it for both.
    vorn_plot::OutFiles files(folder);
    vorn_plot::FileOut& json = files.Begin("summary.json");
    json << vorn_cli::WriteJson(SummaryDocument(reports, folder, exit_status));
    if (!json.Close(error)) return false;
    if (with_csv) {
        vorn_plot::FileOut& csv = files.Begin("summary.csv");
        WriteSummaryCsv(reports, csv);
        if (!csv.Close(error)) return false;
    }
    return files.Commit(error);
}

}  // namespace vorn_analyse
