// The commands of the vorn-cae program. Each adds itself to the program's CLI11 app as one
// subcommand; its callback runs the command and leaves the program's exit status in `exit_code`
// (which must outlive the app's parse).
#pragma once

namespace CLI {
class App;
}  // namespace CLI

/// `vorn-cae run SCENARIO.json [--trace] [--plugin PATH] [--memory-budget BYTES]`: replays the
/// scenario in the sandbox host and prints one JSON document on stdout. Exit status 0 on success;
/// 2 when the scenario cannot be read or cannot be made into a record and steps (one line on
/// stderr naming the file and the place, input quoted escaped, nothing on stdout); 1 when the
/// plug-in cannot be loaded.
void AddRunCommand(CLI::App& app, int& exit_code);

/// `vorn-cae demo`: the demo's command, defined by the demo's library (`vorn_cli_demo`).
void AddDemoCommand(CLI::App& app, int& exit_code);

/// `vorn-cae analyse PART`: the wall thickness of a user's part through the plug-in, defined by
/// the analyse library (`vorn_cli_analyse`); builds without the part analysis add nothing.
void AddAnalyseCommand(CLI::App& app, int& exit_code);
