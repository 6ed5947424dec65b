// The colour plot's options on the command line, read and checked.
#include "plot/plot_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

#include "message_quote.h"
#include "plot/writers/plot_writers.h"

namespace vorn_plot {
namespace {

// Splits "AxB" at `separator` into two numbers with CLI11's conversion, which refuses trailing
// text and values out of the type's range. An empty string when both read.
template <typename Number>
std::string ReadPair(std::string const& text, char separator, Number& first, Number& second,
                     char const* form) {
    // Only the first separator splits the text, so a second one stays in the second half and is
    // refused there: "1:4:5" gives "1" and "4:5", which is no number. A text without any separator
    // gets the plain form as its answer.
    std::size_t const at = text.find(separator);
    std::string const expected = std::string("expected ") + form;
    if (at == std::string::npos) return expected;
    // `first` may already be written when the second half fails, so a caller must not use either
    // number unless the returned string is empty.
    if (!CLI::detail::lexical_cast(text.substr(0, at), first) ||
        !CLI::detail::lexical_cast(text.substr(at + 1), second))
        return expected + "; the numbers do not read or are out of range";
    return {};
}

// Six significant digits without trailing zeros, so a limit reads much as it was typed: 1.5 gives
// "1.5 mm", 4.0 gives "4 mm".
std::string Millimetres(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%g mm", value);
    return text;
}

}  // namespace

// Width and height are written before the bounds are checked, so after a refusal they can hold the
// refused numbers. The check of --size therefore reads into variables of its own, and only
// ReadPlotOptions writes into the options.
std::string ReadSize(std::string const& text, int& width, int& height) {
    std::string const problem = ReadPair(text, 'x', width, height, "WIDTHxHEIGHT, e.g. 1600x1000");
    if (!problem.empty()) return problem;
    // Both ends are allowed: a side of 1 pixel and one of kMaxPictureSide pass here. Whether the
    // legend fits into such a picture is left to CheckPlotOptions, which also knows the number of
    // bands.
    if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide)
        return "each side from 1 to " + std::to_string(kMaxPictureSide) + " pixels";
    return {};
}

std::string ReadRange(std::string const& text, double& min, double& max) {
    std::string const problem = ReadPair(text, ':', min, max, "MIN:MAX in mm, e.g. 1:4");
    if (!problem.empty()) return problem;
    // Equal ends are refused too, since "2:2" would leave the legend no width to divide into
    // bands. The finiteness tests are needed beside the comparison, because minus infinity is
    // below any finite number and would pass it.
    if (!std::isfinite(min) || !std::isfinite(max) || !(min < max))
        return "MIN must be below MAX, both finite";
    return {};
}

std::string ReadView(std::string const& text, PlotView& view) {
    static std::map<std::string, PlotView> const names = {{"iso", PlotView::Iso},
                                                          {"top", PlotView::Top},
                                                          {"front", PlotView::Front},
                                                          {"side", PlotView::Side}};
    // The names match exactly, in lower case: "Top" is refused. `view` is written only on a match
    // and keeps its value otherwise.
    auto const found = names.find(text);
    if (found == names.end()) return "takes iso, top, front or side";
    view = found->second;
    return {};
}

std::string ReadSection(std::string const& text, PlotSection& section) {
    std::size_t const at = text.find('=');
    std::string const expected = "expected AXIS=VALUE with AXIS x, y or z, e.g. x=30";
    // The equals sign must be the second character. That one test covers a missing sign, an empty
    // text and a longer axis name, and it guarantees that text[0] exists and that the substring
    // from position 2 can be taken.
    if (at != 1 || std::string("xyz").find(text[0]) == std::string::npos) return expected;
    double value = 0.0;
    if (!CLI::detail::lexical_cast(text.substr(2), value) || !std::isfinite(value))
        return expected + "; the value does not read as a finite number";
    section.set = true;
    // The axis is the letter's place in "xyz", so "y=12.5" gives axis 1 and at 12.5. The section
    // is written only after both parts were accepted, so a refused text leaves it as it was.
    section.axis = static_cast<int>(std::string("xyz").find(text[0]));
    section.at = value;
    return {};
}

// The box is in mm and the section in the part's units, so the section is scaled up for the
// comparison and the box scaled down for the message. With 25.4 mm per unit, x=2 lies at 50.8 mm
// and cuts a box from 0 to 127 mm; x=6 lies at 152.4 mm and is refused as missing a part from 0 to
// 5. The axis must be 0 to 2, as it indexes the box.
std::string SectionProblem(PlotSection const& section, PartBox const& box, double mm_per_unit,
                           std::string const& unit) {
    if (!section.set) return {};
    auto const k = static_cast<std::size_t>(section.axis);
    double const at = section.at * mm_per_unit;
    // A plane exactly on an end of the box counts as a miss: it only touches the part and parts
    // nothing from it.
    if (box.min[k] < at && at < box.max[k]) return {};
    char text[200];
    std::snprintf(text, sizeof text,
                  "--section %s=%g misses the part, which spans %s from %g to %g %s",
                  AxisName(section.axis), section.at, AxisName(section.axis),
                  box.min[k] / mm_per_unit, box.max[k] / mm_per_unit, unit.c_str());
    return text;
}

// The thickest band is kept out while there are bands to spare: 12 bands give 3, 3 give 2 and 2
// give 1. The outer maximum keeps the result at 1 even for a count that LegendProblem refuses.
int RangeBandsOf(LegendOptions const& legend) {
    return std::max(1, std::min(3, legend.bands - 1));
}

// The options that need a reader of their own are kept as text. Their checks run the reader on
// throwaway variables just to get its message, and ReadPlotOptions runs the same reader again to
// store the values. Numbers, paths and flags are bound straight to `options`.
void AddPlotOptions(CLI::App& command, PlotOptions& options, PlotOptionText& text) {
    command
        .add_option("--out", options.out_dir,
                    "Folder for the files; made when missing, and checked to be writable before "
                    "any work")
        ->capture_default_str();
    command.add_option("--plugin", options.plugin_path,
                       "The plug-in library (default: the one beside this program, else on PATH)");
    command
        .add_option("--size", text.size,
                    "Size of the pictures, WIDTHxHEIGHT in pixels; sizes too small to hold the "
                    "legend beside the part are refused")
        ->capture_default_str()
        ->type_name("WxH")
        ->check([](std::string const& value) {
            int width = 0, height = 0;
            return ReadSize(value, width, height);
        });
    // The default shown in the help is the value `options` holds at this moment, so a command that
    // wants another default must set it before calling this function.
    command
        .add_option("--bands", options.legend.bands,
                    "Bands of the legend, which are the range mesh's ranges")
        ->capture_default_str()
        ->check(CLI::Range(2, kMaxBandCount));
    command
        .add_option("--range", text.range,
                    "The legend from MIN to MAX mm, e.g. --range=1:4, instead of from the "
                    "thinnest value to the area-weighted 98th percentile; values beyond it take "
                    "the end bands' colours")
        ->type_name("MIN:MAX")
        ->check([](std::string const& value) {
            double min = 0, max = 0;
            return ReadRange(value, min, max);
        });
    // The check sees one value at a time. That --below lies under --above is tested in
    // LegendProblem, once both are known.
    command
        .add_option("--below", options.legend.below,
                    "The range mesh is the walls thinner than this (mm) instead of the three "
                    "thinnest bands")
        ->check(CLI::PositiveNumber);
    command
        .add_option("--above", options.legend.above,
                    "The range mesh also holds the walls thicker than this (mm): thick sections, "
                    "where sink marks form; alone it holds only them")
        ->check(CLI::PositiveNumber);
    command
        .add_option("--view", text.view,
                    "Where the pictures look from: iso (above a front corner), top, front or "
                    "side")
        ->capture_default_str()
        ->check([](std::string const& value) {
            PlotView view;
            return ReadView(value, view);
        });
    command
        .add_option("--section", text.section,
                    "Also draw section.png: the part cut by the plane AXIS=VALUE (x, y or z, in "
                    "the part's units, e.g. x=30), what lies at a larger AXIS taken away and the "
                    "cut walls' insides grey; a plane that misses the part is refused before any "
                    "work")
        ->type_name("AXIS=VALUE")
        ->check([](std::string const& value) {
            PlotSection section;
            return ReadSection(value, section);
        });
    command
        .add_option("--files", options.files,
                    "The files to write, e.g. --files png,html (default: all). Comma-separated: "
                    "a format's name or its file, or an ending, which takes every file with it "
                    "(png the pictures, csv both tables, msh the mesh and its option file, "
                    "which gmsh reads with it; section.png only with --section). The names: " +
                        PlotFileChoices())
        ->type_name("LIST")
        // The names are checked with the other options (CheckPlotOptions), whose line quotes
        // what the user typed as every message does.
        ->check([](std::string const& value) {
            // An empty list has to be stopped here: in the options an empty `files` means every
            // file, so later checks could not tell `--files ""` from the option left out.
            return value.empty() ? std::string("names no file; leave it out for every file")
                                 : std::string();
        });
    command.add_flag("--quiet", options.quiet,
                     "Print nothing but errors: no summary, no progress, no warnings");
}

// The readers' answers are dropped because the checks already refused any text that does not read.
// Texts left at their defaults pass through the readers as well, so the size and view in `options`
// are overwritten even when the user gave neither.
void ReadPlotOptions(CLI::App const& command, PlotOptionText const& text, PlotOptions& options) {
    ReadSize(text.size, options.width, options.height);
    options.legend.fixed_range = !text.range.empty();
    if (options.legend.fixed_range)
        ReadRange(text.range, options.legend.range_min, options.legend.range_max);
    // Whether a limit was given is taken from the command line and not from its value, which the
    // parser has already stored in the options.
    options.legend.below_set = command.count("--below") > 0;
    options.legend.above_set = command.count("--above") > 0;
    ReadView(text.view, options.view);
    // The reset makes a run without --section one without a plane, whatever `options` held before.
    options.section = PlotSection{};
    if (!text.section.empty()) ReadSection(text.section, options.section);
}

// RunColourPlot asks this as well, so options that never passed the command line meet the same
// rules. The comparisons are written as negated conditions so that NaN, for which every ordering
// is false, ends up refused.
std::string LegendProblem(LegendOptions const& legend) {
    if (legend.bands < 2 || legend.bands > kMaxBandCount)
        return "--bands takes 2 to " + std::to_string(kMaxBandCount);
    if (legend.fixed_range &&
        !(std::isfinite(legend.range_min) && std::isfinite(legend.range_max) &&
          legend.range_min < legend.range_max))
        return "--range needs MIN below MAX, e.g. --range=1:4";
    if (legend.below_set && !(std::isfinite(legend.below) && legend.below > 0.0))
        return "--below takes a thickness above 0 mm";
    if (legend.above_set && !(std::isfinite(legend.above) && legend.above > 0.0))
        return "--above takes a thickness above 0 mm";
    // Equal limits are refused as well: --below 2 --above 2 fails, --below 1.5 --above 4 passes.
    if (legend.below_set && legend.above_set && !(legend.below < legend.above))
        return "--above " + Millimetres(legend.above) + " must lie above --below " +
               Millimetres(legend.below) + ": the two ranges would overlap";
    return {};
}

// The first problem found is the one reported. The legend comes before the picture size because
// the size needed depends on the number of bands, which must be in bounds by then.
std::string CheckPlotOptions(PlotOptions const& options) {
    if (options.out_dir.empty()) return "--out needs a folder name";
    std::string const legend = LegendProblem(options.legend);
    if (!legend.empty()) return legend;
    std::string const size =
        PictureSizeProblem(options.width, options.height, options.legend.bands);
    // A size too small is no obstacle where no pictures can be drawn, so the other files can still
    // be written.
    if (PicturesAvailable() && !size.empty()) return "--size: " + size;
    std::vector<PlotWriter const*> chosen;
    std::string files;
    if (!ChooseWriters(options.files, chosen, files)) return "--files: " + files;
    // The test for an empty list is needed because all_of is true for one. A list that names other
    // files beside the section picture passes without --section; just a list of nothing else is
    // refused, as it would produce no file.
    bool const only_section =
        !chosen.empty() && std::all_of(chosen.begin(), chosen.end(), [](PlotWriter const* writer) {
            return writer->section_only;
        });
    if (only_section && !options.section.set)
        return "--files: section.png is drawn only with --section AXIS=VALUE";
    if (!options.plugin_path.empty()) {
        std::error_code status;
        // The form with an error code does not throw, so a failed lookup becomes part of the
        // message. A path that exists but is a folder leaves no error and reads "not a file".
        // Whether the library loads is found out later, in LoadPlugin.
        if (!std::filesystem::is_regular_file(options.plugin_path, status))
            return "--plugin " + vorn_cli::QuoteForMessage(options.plugin_path) + ": " +
                   (status ? status.message() : std::string("not a file"));
    }
    return {};
}

}  // namespace vorn_plot
