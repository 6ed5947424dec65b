// The `analyse` command of vorn-cae: its options and the call of the analyse run.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <string>

#include "analyse_run.h"
#include "analysis/part_reader.h"
#include "colour_bands.h"
#include "commands.h"
#include "plot_option_text.h"

namespace {

// What the command line gives as text before it is read into the options.
struct OptionText {
    std::string unit = "mm";
    std::string method = "sphere";
    std::string range;
    std::string size = "1600x1000";
    std::string view = "iso";
};

}  // namespace

void AddAnalyseCommand(CLI::App& app, int& exit_code) {
    auto options = std::make_shared<vorn_analyse::AnalyseOptions>();
    auto text = std::make_shared<OptionText>();
    CLI::App* analyse = app.add_subcommand(
        "analyse",
        "Works out the wall thickness at every node of every face of a part (STL, OBJ, OFF or "
        "PLY), hands it to the plug-in as the host's analysis would and writes its colour plot "
        "files");
    analyse->add_option("PART", options->part, "The part's mesh file")->required();
    analyse->add_option("--out", options->out_dir, "Folder for the pictures and files")
        ->capture_default_str();
    analyse->add_option("--unit", text->unit, "Length unit of the file's coordinates")
        ->capture_default_str()
        ->check(CLI::IsMember({"mm", "cm", "m", "in"}));
    analyse
        ->add_option("--feature-angle", options->feature_angle,
                     "Faces are split where neighbouring triangles turn by more (degrees)")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 180.0));
    analyse
        ->add_option("--method", text->method,
                     "sphere: the largest ball inside the material touching the face near the "
                     "node; ray: one ray along the normal; cone: the median of a cone of rays")
        ->capture_default_str()
        ->check(CLI::IsMember({"sphere", "ray", "cone"}));
    analyse->add_option("--rays", options->thickness.rays, "Rays of a cone")
        ->capture_default_str()
        ->check(CLI::Range(1, 1000));
    analyse
        ->add_option("--max-thickness", options->thickness.max_thickness,
                     "Walls thicker than this (mm) get no result (default: the part's "
                     "bounding-box diagonal)")
        ->check(CLI::PositiveNumber);
    analyse->add_option("--bands", options->bands, "Bands of the legend")
        ->capture_default_str()
        ->check(CLI::Range(2, vorn_demo::kMaxBandCount));
    analyse
        ->add_option("--range", text->range,
                     "The legend's range MIN:MAX in mm (default: the values' own)")
        ->check([](std::string const& value) {
            double min = 0.0, max = 0.0;
            return vorn_demo::ReadRange(value, min, max);
        });
    analyse
        ->add_option("--below", options->below,
                     "The range mesh is the walls thinner than this (mm) instead of the "
                     "three thinnest bands")
        ->check(CLI::PositiveNumber);
    analyse->add_option("--size", text->size, "Size of the pictures, WIDTHxHEIGHT in pixels")
        ->capture_default_str()
        ->type_name("WxH")
        ->check([](std::string const& value) {
            int width = 0, height = 0;
            return vorn_demo::ReadSize(value, width, height);
        });
    analyse->add_option("--view", text->view, "Where the pictures look from: iso, top, front, side")
        ->capture_default_str()
        ->check([](std::string const& value) {
            vorn_demo::PlotView view;
            return vorn_demo::ReadView(value, view);
        });
    analyse
        ->add_option("--threads", options->thickness.threads,
                     "Threads of the scene and the rays (0: all cores)")
        ->capture_default_str()
        ->check(CLI::Range(0, 4096));
    analyse->add_option("--plugin", options->plugin_path,
                        "The plug-in library (default: the one beside this program)");
    analyse->footer(
        "Examples:\n"
        "  vorn-cae analyse part.stl                  the part's plot into ./out\n"
        "  vorn-cae analyse part.obj --unit in --below 1.5 --out thin\n"
        "\n"
        "Exit status: 0 done; 1 a failure while working (the plug-in does not load, an output "
        "cannot be written); 2 bad arguments, or a part that cannot be read or needs more "
        "memory than the machine has (nothing is written).");
    analyse->callback([options, text, analyse, &exit_code] {
        // Every value was checked while parsing.
        options->unit = text->unit;
        vorn_analysis::UnitScale(text->unit, options->mm_per_unit);
        options->thickness.method = text->method == "ray" ? vorn_analysis::ThicknessMethod::Ray
                                    : text->method == "cone"
                                        ? vorn_analysis::ThicknessMethod::Cone
                                        : vorn_analysis::ThicknessMethod::Sphere;
        options->fixed_range = !text->range.empty();
        if (options->fixed_range)
            vorn_demo::ReadRange(text->range, options->range_min, options->range_max);
        options->below_set = analyse->count("--below") > 0;
        vorn_demo::ReadSize(text->size, options->width, options->height);
        vorn_demo::ReadView(text->view, options->view);
        exit_code = vorn_analyse::RunAnalyse(*options, std::cout, std::cerr);
    });
}
