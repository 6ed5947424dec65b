// The `demo` command of vorn-cae: its options and the call of the demo run.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <string>

#include "commands.h"
#include "demo_run.h"
#include "plot_option_text.h"
#include "plot_pictures.h"
#include "sample_part.h"

using vorn_demo::ParseSize;

void AddDemoCommand(CLI::App& app, int& exit_code) {
    auto options = std::make_shared<vorn_demo::DemoOptions>();
    auto size = std::make_shared<std::string>(std::to_string(options->width) + "x" +
                                              std::to_string(options->height));
    CLI::App* demo = app.add_subcommand(
        "demo",
        "Builds a sample moulded tray, runs the plug-in's colour plot set-up, update, range "
        "mesh and filler mesh on it, and writes thickness.png, range.png, thickness.msh and "
        "thickness.vtu");
    demo->add_option("--out", options->out_dir, "Folder for the pictures and files")
        ->capture_default_str();
    demo->add_option("--triangles", options->triangles,
                     "About this many triangles in the sample part")
        ->capture_default_str()
        ->check(CLI::Range(vorn_demo::kMinimumTriangles, 50'000'000LL));
    demo->add_option("--plugin", options->plugin_path,
                     "The plug-in library (default: the one beside this program)");
    demo->add_option("--size", *size, "Size of the pictures, WIDTHxHEIGHT in pixels")
        ->capture_default_str()
        ->check([](std::string const& text) {
            int width = 0, height = 0;
            return ParseSize(text, width, height);
        });
    demo->callback([options, size, &exit_code] {
        ParseSize(*size, options->width, options->height);  // checked while parsing
        exit_code = vorn_demo::RunDemo(*options, std::cout, std::cerr);
    });
}
