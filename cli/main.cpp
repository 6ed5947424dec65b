// The vorn-cae program: the sandbox's command line, one subcommand per job.
#include <CLI/CLI.hpp>

#include "commands.h"

int main(int argc, char** argv) {
    CLI::App app{"vorn-cae: runs the thickness display plug-in in the sandbox host"};
    // The same command line on every platform: an argument that starts with '/' is an absolute
    // path, never an option (CLI11 reads "/name" as an option on Windows unless told otherwise).
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    int exit_code = 0;
    AddRunCommand(app, exit_code);
    AddDemoCommand(app, exit_code);
    AddAnalyseCommand(app, exit_code);
    try {
        app.parse(argc, argv);
    } catch (CLI::ParseError const& error) {
        // A usage error is the command line's fault, as a refused scenario is the scenario's.
        int const status = app.exit(error);
        return status == 0 ? 0 : 2;
    }
    return exit_code;
}
