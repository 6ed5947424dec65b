// The `demo` command of vorn-cae: its options, their checks and the call of the demo run.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "commands.h"
#include "demo_run.h"
#include "parts/sample_tray.h"
#include "plot_option_text.h"
#include "plot_pictures.h"

namespace {

using vorn_demo::ReadRange;
using vorn_demo::ReadSize;
using vorn_demo::ReadView;

struct DemoArguments {
    vorn_demo::DemoOptions options;
    std::string size = "1600x1000";
    std::string range;
    std::string view = "iso";
};

}  // namespace

void AddDemoCommand(CLI::App& app, int& exit_code) {
    auto arguments = std::make_shared<DemoArguments>();
    vorn_demo::DemoOptions& options = arguments->options;
    CLI::App* demo = app.add_subcommand(
        "demo",
        "Builds a sample moulded tray, runs the plug-in's colour plot set-up, update, range mesh "
        "and filler mesh on it as the host does, and writes the pictures, the files for gmsh and "
        "ParaView, the browser view and the values as tables into the out folder");
    demo->add_option("--out", options.out_dir,
                     "Folder for the files; made when missing, and checked to be writable before "
                     "any work")
        ->capture_default_str();
    demo->add_option("--triangles", options.triangles,
                     "About this many triangles in the sample part; refused when the run would "
                     "need more memory than the machine has")
        ->capture_default_str()
        ->check(CLI::Range(vorn_parts::kMinimumTriangles, 50'000'000LL));
    demo->add_option("--plugin", options.plugin_path,
                     "The plug-in library (default: the one beside this program, else on PATH)");
    demo->add_option("--size", arguments->size,
                     "Size of the pictures, WIDTHxHEIGHT in pixels; sizes too small to hold the "
                     "legend beside the part are refused")
        ->capture_default_str()
        ->type_name("WxH")
        ->check([](std::string const& text) {
            int width = 0, height = 0;
            return ReadSize(text, width, height);
        });
    demo->add_option("--bands", options.bands,
                     "Bands of the legend, which are the range mesh's ranges")
        ->capture_default_str()
        ->check(CLI::Range(2, vorn_demo::kMaxBandCount));
    demo->add_option("--range", arguments->range,
                     "The legend from MIN to MAX mm instead of the thinnest to the thickest "
                     "value, e.g. --range=1:4; values beyond it take the end bands' colours")
        ->type_name("MIN:MAX")
        ->check([](std::string const& text) {
            double min = 0, max = 0;
            return ReadRange(text, min, max);
        });
    demo->add_option("--view", arguments->view,
                     "Where the pictures look from: iso (above a front corner), top, front or "
                     "side")
        ->capture_default_str()
        ->check([](std::string const& text) {
            vorn_demo::PlotView view;
            return ReadView(text, view);
        });
    demo->footer(
        "Examples:\n"
        "  vorn-cae demo                          the tray of 20,000 triangles into ./out\n"
        "  vorn-cae demo --out /tmp/plot --size 1200x800 --view top\n"
        "  vorn-cae demo --bands 8 --range=0.5:5 --triangles 200000\n"
        "\n"
        "Exit status: 0 done; 1 a failure while working (the plug-in does not load, an output "
        "cannot be written, memory runs out); 2 bad arguments.");
    demo->callback([arguments, &exit_code] {
        vorn_demo::DemoOptions& run = arguments->options;
        ReadSize(arguments->size, run.width, run.height);  // checked while parsing
        if (!arguments->range.empty()) {
            run.fixed_range = true;
            ReadRange(arguments->range, run.range_min, run.range_max);
        }
        ReadView(arguments->view, run.view);
        run.range_bands = std::min(3, run.bands - 1);
        exit_code = vorn_demo::RunDemo(run, std::cout, std::cerr);
    });
}
