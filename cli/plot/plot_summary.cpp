// The shared lines of the plotting commands' summaries.
#include "plot/plot_summary.h"

#include <cstdio>

#include "message_quote.h"

#include "plot/pictures/plot_pictures.h"

namespace vorn_plot {
namespace {

// Text already at or beyond `width` comes back whole, never cut, so an overlong name pushes the
// figures after it to the right instead of losing characters.
std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// The limits are asked first because a range mesh made from them is not described by a count of
// bands; empty words from RangeLimitWords lead to the band wording. PrintPlotLines and PlotJson
// both take their text from here, so the two summaries agree.
std::string RangeMeshWords(PlotScene const& scene) {
    std::string const limits = RangeLimitWords(scene.range_limits);
    if (!limits.empty()) return limits;
    Legend const& legend = scene.legend;
    // Both band indices are inclusive, hence the 1: first band 0 and last band 2 read as "the 3
    // thinnest".
    return "the " + std::to_string(scene.last_range_band - scene.first_range_band + 1) +
           " thinnest of " + std::to_string(legend.bands) + " bands (" +
           Fixed(RangeBandSpan(scene).lower) + " to " + Fixed(RangeBandSpan(scene).upper) + " mm)";
}

// "; the top band open, up to 74.000 mm": the end bands that hold values beyond the legend.
std::string OpenBandWords(Legend const& legend, PlotFigures const& p) {
    // The tests are strict, so a value exactly on a legend limit leaves its end band closed. With
    // a legend from 1 to 5 and values from 0.5 to 74, both bands are open and the words name the
    // top one first, then the bottom one. PlotJson repeats these tests for "top_open" and
    // "bottom_open"; change them together.
    bool const top = p.value_max > legend.max, bottom = p.value_min < legend.min;
    if (!top && !bottom) return {};
    // The separator is part of the result because PrintPlotLines appends it straight after the
    // legend's "mm"; with both bands closed nothing at all is added.
    std::string words = "; ";
    if (top) words += "the top band open, up to " + Fixed(p.value_max) + " mm";
    if (top && bottom) words += ", ";
    if (bottom) words += "the bottom band open, down to " + Fixed(p.value_min) + " mm";
    return words;
}

}  // namespace

std::string Fixed(double value, int digits) {
    char text[48];
    // The buffer's size bounds the write and the text is always terminated: 47 characters at most,
    // which at three decimals leaves room for 43 digits before the point of a positive value.
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

std::string SpotWords(Spot const& spot) {
    // Tested first, so the value, position and face name of a spot that was not found never reach
    // the output.
    if (!spot.found) return "none";
    return Fixed(spot.value) + " mm at (" + Fixed(spot.at[0]) + ", " + Fixed(spot.at[1]) + ", " +
           Fixed(spot.at[2]) + ") on " + vorn_cli::QuoteForMessage(spot.face_name);
}

std::string Gigabytes(double bytes) {
    // Decimal gigabytes, not powers of two: 1610612736 bytes read as "1.6 GB".
    return Fixed(bytes / 1e9, 1) + " GB";
}

// A plain sum, 0 for an empty list. For operations that ran side by side it exceeds the time that
// passed, which is why PlotOutcome carries `files_seconds` separately.
double Seconds(std::vector<OperationTime> const& times) {
    double total = 0.0;
    for (OperationTime const& t : times)
        total += t.seconds;
    return total;
}

std::vector<Phase> PhasesOf(std::vector<OperationTime> const& times) {
    std::vector<Phase> phases;
    // Note and parts stay empty, so PrintTimes gives each operation a single line and PhasesJson
    // leaves both keys out.
    for (OperationTime const& t : times)
        phases.push_back({t.name, t.seconds, {}, {}});
    return phases;
}

void PrintPluginLine(std::ostream& out, vorn_sandbox::LoadedPlugin const& session) {
    out << "plug-in: " << vorn_cli::NameForMessage(session.path) << ", interface found under \""
        << vorn_sandbox::InterfaceKey() << "\"\n\n";
}

void PrintTimes(std::ostream& out, char const* heading, std::vector<Phase> const& phases) {
    out << Padded(heading, 33) << "time\n";
    for (Phase const& p : phases) {
        // An indent of 2 and a width of 28 end at the same column as the parts' indent of 4 and
        // width of 26, so all times start at column 30; alter the four numbers together.
        out << "  " << Padded(p.name, 28) << Fixed(p.seconds) << " s";
        if (!p.note.empty()) out << "  " << p.note;
        out << '\n';
        for (OperationTime const& t : p.parts)
            out << "    " << Padded(t.name, 26) << Fixed(t.seconds) << " s\n";
    }
    out << '\n';
}

// The line is left open: the caller streams the figures into the returned stream and ends it with
// its own newline.
std::ostream& SummaryLine(std::ostream& out, char const* name) {
    return out << Padded(name, 19);
}

void PrintPlotLines(std::ostream& out, PlotScene const& scene) {
    Legend const& legend = scene.legend;
    PlotFigures const& p = scene.figures;
    SummaryLine(out, "legend") << legend.bands << " bands of " << Fixed(BandWidth(legend))
                               << " mm from " << Fixed(legend.min) << " to " << Fixed(legend.max)
                               << " mm" << OpenBandWords(legend, p) << '\n';
    SummaryLine(out, "no result") << p.no_result_elements
                                  << " face elements with element nodes of no result (grey)\n";
    ExtremeSpots const spots = FindExtremeSpots(scene);
    SummaryLine(out, "thinnest") << SpotWords(spots.thinnest) << '\n';
    SummaryLine(out, "thickest") << SpotWords(spots.thickest) << '\n';
    SummaryLine(out, "range mesh")
        << RangeMeshWords(scene) << ": " << p.range_triangles << " triangles, "
        << (p.range_shown ? "shown" : "not shown") << '\n';
    // A mesh tag of 0 stands for no filler mesh; PlotJson leaves out its key on the same test.
    if (scene.filler.mesh_tag != 0)
        SummaryLine(out, "filler mesh") << p.filler_quads << " quadrilaterals, "
                                        << (p.filler_shown ? "shown" : "not shown") << '\n';
    if (p.values_missing != 0)
        SummaryLine(out, "warning")
            << p.values_missing << " element nodes without a decoration value\n";
}

void PrintOutcomeLines(std::ostream& out, PlotOutcome const& outcome, std::string const& out_dir) {
    SummaryLine(out, "allocations")
        << outcome.outstanding << " outstanding after the record's release\n";
    SummaryLine(out, "files") << "in " << vorn_cli::NameForMessage(out_dir) << ":";
    for (std::string const& file : outcome.files)
        out << ' ' << file;
    if (!outcome.left_out.empty()) {
        out << "; left out by --files:";
        for (std::string const& file : outcome.left_out)
            out << ' ' << file;
    }
    out << '\n';
    if (!PicturesAvailable()) SummaryLine(out, "pictures") << "none: this build has no cairo\n";
}

}  // namespace vorn_plot

namespace vorn_plot {

using vorn_cli::Json;

Json PluginJson(vorn_sandbox::LoadedPlugin const& session) {
    return Json{{"path", session.path}, {"interface", vorn_sandbox::InterfaceKey()}};
}

Json PhasesJson(std::vector<Phase> const& phases) {
    // Made an array at once, so that an empty list of phases still gives an array.
    Json list = Json::array();
    for (Phase const& p : phases) {
        Json phase{{"name", p.name}, {"seconds", vorn_cli::Number(p.seconds)}};
        if (!p.note.empty()) phase["note"] = p.note;
        if (!p.parts.empty()) {
            // `parts` refers into `phase`, so it has to be filled before `phase` is moved into the
            // list below.
            Json& parts = phase["parts"] = Json::array();
            for (OperationTime const& t : p.parts)
                parts.push_back({{"name", t.name}, {"seconds", vorn_cli::Number(t.seconds)}});
        }
        list.push_back(std::move(phase));
    }
    return list;
}

Json SpotJson(Spot const& spot) {
    if (!spot.found) return nullptr;
    // The face name goes in as it is, without the quoting SpotWords adds for messages.
    return Json{{"mm", vorn_cli::Number(spot.value)},
                {"x", vorn_cli::Number(spot.at[0])},
                {"y", vorn_cli::Number(spot.at[1])},
                {"z", vorn_cli::Number(spot.at[2])},
                {"face", spot.face_name}};
}

Json PlotJson(PlotScene const& scene) {
    Legend const& legend = scene.legend;
    PlotFigures const& p = scene.figures;
    ExtremeSpots const spots = FindExtremeSpots(scene);
    Json plot{{"legend",
               {{"bands", legend.bands},
                {"band_width", vorn_cli::Number(BandWidth(legend))},
                {"min", vorn_cli::Number(legend.min)},
                {"max", vorn_cli::Number(legend.max)},
                {"values_min", vorn_cli::Number(p.value_min)},
                {"values_max", vorn_cli::Number(p.value_max)},
                {"top_open", p.value_max > legend.max},
                {"bottom_open", p.value_min < legend.min}}},
              {"no_result_elements", p.no_result_elements},
              {"thinnest", SpotJson(spots.thinnest)},
              {"thickest", SpotJson(spots.thickest)},
              {"range_mesh",
               {{"holds", RangeMeshWords(scene)},
                {"triangles", p.range_triangles},
                {"shown", p.range_shown}}}};
    if (scene.filler.mesh_tag != 0)
        plot["filler_mesh"] = {{"quadrilaterals", p.filler_quads}, {"shown", p.filler_shown}};
    // Written even when it is 0, whereas PrintPlotLines prints its warning only for a count above
    // that.
    plot["values_missing"] = p.values_missing;
    return plot;
}

Json OutcomeJson(PlotOutcome const& outcome, std::string const& out_dir) {
    return Json{{"allocations_outstanding", outcome.outstanding},
                {"files",
                 {{"folder", out_dir}, {"written", outcome.files}, {"left_out", outcome.left_out}}},
                {"pictures", PicturesAvailable()}};
}

}  // namespace vorn_plot
