// What one part's run of `vorn-cae analyse` leaves for the summaries: its status, the figures a
// script compares parts by, and everything else its printed summary says.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "json_writer.h"
#include "plot/plot_model.h"
#include "plot/plot_summary.h"

namespace vorn_analyse {

/// Exit status of a part's run, and of the whole command: the most serious of its parts'.
enum PartExit : int { kPartOk = 0, kPartFailed = 1, kPartRefused = 2, kPartThin = 3 };

/// The most serious of two exit statuses: a failure while working (1) over a refusal (2) over a
/// part thinner than --fail-below (3) over done (0).
int MostSerious(int a, int b);

struct PartReport {
    std::string file;    ///< as the command line gives it
    std::string folder;  ///< of its files, relative to --out ("." alone); empty: nothing written
    int exit_status = kPartOk;
    std::string status = "ok";  ///< "ok", "thin", or the one line of its refusal or failure
    double seconds = 0.0;       ///< the part's whole run, wall time

    bool read = false;  ///< the part was read: `triangles` holds
    std::size_t triangles = 0;
    bool prepared = false;  ///< its faces were found: `faces` and `shells` hold
    int faces = 0;
    int shells = 0;
    bool plotted = false;  ///< its plot was made: the figures below hold
    vorn_plot::Spot thinnest;
    vorn_plot::Spot thickest;
    double no_result_share = 0.0;  ///< of the node face entries, 0 to 1
    bool below_set = false;        ///< --below was given: `below_area` holds
    double below = 0.0;
    double below_area = 0.0;  ///< mm², as faces.csv interpolates it
    bool fail_below_set = false;
    double fail_below = 0.0;
    vorn_plot::ThinArea thin;  ///< the area thinner than --fail-below

    std::vector<std::string> warnings;  ///< one line each, as printed
    std::vector<vorn_plot::Phase> phases;
    /// Everything else the printed summary says, as JSON members (summary.json).
    vorn_cli::Json details = vorn_cli::Json::object();
};

}  // namespace vorn_analyse
