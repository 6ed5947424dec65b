// The `demo` command of vorn-cae: its options and the call of the demo run.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <string>

#include "commands.h"
#include "demo/demo_run.h"
#include "parts/sample_tray.h"

namespace {

// Holds what the parse writes and the callback reads afterwards; `text` goes to ReadPlotOptions,
// which completes `options.plot` from it.
struct DemoArguments {
    vorn_demo::DemoOptions options;
    vorn_plot::PlotOptionText text;
};

}  // namespace

void AddDemoCommand(CLI::App& app, int& exit_code) {
    // The parse takes place after this function has returned, yet the options added below write
    // into this object by reference; the callback's copy of the shared pointer keeps it alive
    // until then.
    auto arguments = std::make_shared<DemoArguments>();
    CLI::App* demo = app.add_subcommand(
        "demo",
        "Builds a sample moulded tray, runs the plug-in's colour plot set-up, update, range mesh "
        "and filler mesh on it as the host does, and writes the pictures, the files for gmsh and "
        "ParaView, the browser view and the values as tables into the out folder");
    // The default shown in the help is the 20000 set in DemoOptions. Values outside the range are
    // refused during the parse; whether the machine has the memory for a value within it is judged
    // later, in RunDemo.
    demo->add_option("--triangles", arguments->options.triangles,
                     "About this many triangles in the sample part; refused when the run would "
                     "need more memory than the machine has")
        ->capture_default_str()
        ->check(CLI::Range(vorn_parts::kMinimumTriangles, 50'000'000LL));
    vorn_plot::AddPlotOptions(*demo, arguments->options.plot, arguments->text);
    demo->footer(
        "Examples:\n"
        "  vorn-cae demo                          the tray of 20,000 triangles into ./out\n"
        "  vorn-cae demo --out /tmp/plot --size 1200x800 --view top\n"
        "  vorn-cae demo --bands 8 --range=0.5:5 --triangles 200000\n"
        "\n"
        "Exit status: 0 done; 1 a failure while working (the plug-in does not load, an output "
        "cannot be written, memory runs out); 2 bad arguments.");
    // ReadPlotOptions must come before RunDemo, which takes `options.plot` as finished.
    demo->callback([arguments, demo, &exit_code] {
        vorn_plot::ReadPlotOptions(*demo, arguments->text, arguments->options.plot);
        exit_code = vorn_demo::RunDemo(arguments->options, std::cout, std::cerr);
    });
}
