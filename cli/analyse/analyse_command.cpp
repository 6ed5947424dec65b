// The `analyse` command of vorn-cae: its options and the call of the analyse run.
#include <CLI/CLI.hpp>

#include <cmath>
#include <iostream>
#include <memory>
#include <string>

#include "analyse/analyse_run.h"
#include "analysis/part_reader.h"
#include "commands.h"
#include "plot/plot_options.h"

namespace {

// What the command line gives as text before it is read into the options.
struct OptionText {
    // The initial values are the defaults that capture_default_str shows in the help, so they have
    // to be among the names their IsMember checks accept.
    std::string unit = "mm";
    std::string method = "sphere";
    vorn_plot::PlotOptionText plot;
};

// A length above 0, refused with what the default is rather than CLI11's range of every double.
CLI::Validator AboveZero(std::string const& otherwise) {
    // CLI11 takes an empty string as accepted and any other as the error text. The text is
    // captured by copy because the validator is kept by the option long after this call has
    // returned.
    return CLI::Validator(
        [otherwise](std::string& value) -> std::string {
            double number = 0.0;
            // The conversion comes first, so number is looked at only when the text is one: 2.5
            // passes, while abc, inf, 0 and -1 are refused.
            if (CLI::detail::lexical_cast(value, number) && std::isfinite(number) && number > 0.0)
                return {};
            return "takes a finite number above 0 (" + otherwise + ")";
        },
        "NUMBER");
}

}  // namespace

// Registers the command and its options on the app; nothing is analysed here. While parsing, CLI11
// writes straight into the two shared structs, and the callback then turns the text into options
// and starts the run. The callback's copies of the shared pointers keep those structs alive after
// this function returns. exit_code is held by reference, so it must live until parsing has ended.
void AddAnalyseCommand(CLI::App& app, int& exit_code) {
    auto options = std::make_shared<vorn_analyse::AnalyseOptions>();
    auto text = std::make_shared<OptionText>();
    CLI::App* analyse = app.add_subcommand(
        "analyse",
        "Works out the wall thickness at every node of every face of a part (a mesh: STL, OBJ, "
        "OFF or PLY; or a CAD model: STEP, IGES or BREP, whose own faces are the faces), hands "
        "it to the plug-in as the host's analysis would and writes its colour plot files");
    // Bound to a vector, so the positional argument takes several files; more than one makes the
    // run a batch.
    analyse
        ->add_option("PART", options->parts,
                     "The part's file: .stl .obj .off .ply, or .step .stp .iges .igs .brep. "
                     "Several parts are run one after another, each into a folder of its own "
                     "in --out named by its file (a name twice: -2, -3), with summary.csv and "
                     "summary.json of all of them there")
        ->required();
    analyse
        ->add_option("--unit", text->unit,
                     "Length unit of the file's coordinates (STEP and IGES files give their "
                     "own, which this overrides with a warning)")
        ->capture_default_str()
        ->check(CLI::IsMember({"mm", "cm", "m", "in"}));
    analyse
        ->add_option("--feature-angle", options->feature_angle,
                     "Faces are split where neighbouring triangles turn by more (degrees)")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 180.0));
    // No default is captured for the help, because it depends on the part and is known only once
    // the file is read.
    analyse
        ->add_option("--deflection", options->deflection,
                     "CAD files: how far the triangles may lie from the surface (mm; default "
                     "a thousandth of the part's diagonal, at most a twentieth of its shortest "
                     "edge)")
        ->check(CLI::PositiveNumber);
    analyse
        ->add_option("--angular-deflection", options->angular_deflection,
                     "CAD files: how far neighbouring triangles of a curved face may turn "
                     "(degrees)")
        ->capture_default_str()
        ->check(CLI::Range(1.0, 90.0));
    analyse
        ->add_option("--method", text->method,
                     "sphere: the largest ball inside the material touching the face near the "
                     "node; ray: one ray along the normal; cone: the median of a cone of rays")
        ->capture_default_str()
        ->check(CLI::IsMember({"sphere", "ray", "cone"}));
    analyse->add_option("--rays", options->thickness.rays, "Rays of a cone")
        ->capture_default_str()
        ->check(CLI::Range(1, 1000));
    // Also without a captured default: a value of 0 or less reaches the run as the sign to use the
    // part's diagonal, which is why the check does not let a user type one.
    analyse
        ->add_option("--max-thickness", options->thickness.max_thickness,
                     "Walls thicker than this (mm) get no result (default: the part's "
                     "bounding-box diagonal)")
        ->check(AboveZero("mm; leave the option out for the default, the part's bounding-box "
                          "diagonal"));
    analyse
        ->add_option("--threads", options->thickness.threads,
                     "Threads of the scene, the rays and the files (0: all cores)")
        ->capture_default_str()
        ->check(CLI::Range(0, 4096));
    analyse
        ->add_option("--fail-below", options->fail_below,
                     "For checks in scripts: exit status 3 when any area is thinner than this "
                     "(mm), with one line saying how much, on how many faces and where the "
                     "thinnest spot is; every file is still written")
        ->check(CLI::PositiveNumber);
    // Has to come before the next statement, which looks up --out: that option is not added in
    // this function, and get_option throws for a name it does not know.
    vorn_plot::AddPlotOptions(*analyse, options->plot, text->plot);
    analyse->get_option("--out")->description(
        "Folder for the part's files, or of several parts for their folders and summary.csv and "
        "summary.json; made when missing (once a part is read), existing files of the same "
        "names replaced");
    analyse->footer(
        "Examples:\n"
        "  vorn-cae analyse part.stl                  the part's plot into ./out\n"
        "  vorn-cae analyse part.obj --unit in --below 1.5 --out thin\n"
        "  vorn-cae analyse bracket.step --deflection 0.01\n"
        "  vorn-cae analyse part.stl --fail-below 1.2  exit status 3 where walls are thinner\n"
        "  vorn-cae analyse part.stl --files png,html  only the pictures and the browser view\n"
        "  vorn-cae analyse parts/*.stl --out checked --quiet\n"
        "                                             each part into checked/<name>/, with\n"
        "                                             checked/summary.csv and summary.json\n"
        "\n"
        "Exit status: 0 done; 1 a failure while working (the plug-in does not load, an output "
        "cannot be written, memory runs out); 2 bad arguments, or a part that cannot be read, "
        "needs more memory than the machine has or has no wall anywhere (nothing is written); "
        "3 some area is thinner than --fail-below (every file is written). Of several parts, "
        "the most serious of theirs: 1, else 2, else 3, else 0; a bad part does not stop the "
        "others.");
    analyse->callback([options, text, analyse, &exit_code] {
        // Every value was checked while parsing.
        options->unit = text->unit;
        // The text alone cannot tell a typed --unit mm from the default mm. The difference matters
        // for CAD files, whose own unit holds unless the option was really given.
        options->unit_given = analyse->count("--unit") > 0;
        // Fills mm_per_unit, the factor the run uses to scale the coordinates of mesh files and,
        // when --unit was given, of CAD files.
        vorn_analysis::UnitScale(text->unit, options->mm_per_unit);
        // The last branch stands for sphere, the only name left that IsMember lets through; a new
        // method needs a branch here as well as a name there.
        options->thickness.method = text->method == "ray" ? vorn_analysis::ThicknessMethod::Ray
                                    : text->method == "cone"
                                        ? vorn_analysis::ThicknessMethod::Cone
                                        : vorn_analysis::ThicknessMethod::Sphere;
        vorn_plot::ReadPlotOptions(*analyse, text->plot, options->plot);
        // The run acts on fail_below only where this flag is set, so the number needs no special
        // value for not given.
        options->fail_below_set = analyse->count("--fail-below") > 0;
        // The summary goes to standard output, progress and messages to standard error. The status
        // leaves through exit_code because a CLI11 callback returns nothing.
        exit_code = vorn_analyse::RunAnalyse(*options, std::cout, std::cerr);
    });
}
