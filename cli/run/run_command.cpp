// The `run` command: reads the scenario, runs it and prints the document, or one line on stderr.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>

#include <CLI/CLI.hpp>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "commands.h"
#include "json_writer.h"
#include "message_quote.h"
#include "run/scenario_parser.h"
#include "run/scenario_runner.h"

namespace vorn_cli {

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailure = 1;  // the plug-in cannot be loaded, or the run itself failed
constexpr int kExitScenarioRefused = 2;

struct RunCommandOptions {
    std::string scenario;
    bool trace = false;
    std::string plugin_path;
    std::size_t memory_budget = kDefaultMemoryBudget;
};

// Reads the whole file; on failure `reason` is the system's reason.
bool ReadFile(std::string const& path, std::string& text, std::string& reason) {
    std::error_code status;
    if (std::filesystem::is_directory(std::filesystem::path(path), status)) {
        reason = std::generic_category().message(EISDIR);
        return false;
    }
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        reason = std::generic_category().message(errno != 0 ? errno : ENOENT);
        return false;
    }
    char buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    int const error = std::ferror(file) ? (errno != 0 ? errno : EIO) : 0;
    std::fclose(file);
    if (error == 0) return true;
    reason = std::generic_category().message(error);
    return false;
}

/// The document's bytes must not depend on the platform: no newline translation on Windows.
void UseBinaryOutput() {
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

void PrintLine(std::string const& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

int RunCommand(RunCommandOptions const& options) {
    UseBinaryOutput();
    std::string text, reason;
    if (!ReadFile(options.scenario, text, reason)) {
        PrintLine(NameForMessage(options.scenario) +
                  ": cannot be read: " + EscapeForMessage(reason));
        return kExitScenarioRefused;
    }
    Scenario scenario;
    std::string error;
    if (!ParseScenario(text, options.scenario, scenario, error)) {
        PrintLine(error);
        return kExitScenarioRefused;
    }
    RunOptions run_options;
    run_options.trace = options.trace;
    run_options.plugin_path = options.plugin_path;
    run_options.memory_budget = options.memory_budget;
    Json document;
    switch (RunScenario(scenario, options.scenario, run_options, document, error)) {
        case RunOutcome::Done:
            break;
        case RunOutcome::PluginUnavailable:
            PrintLine("vorn-cae: " + error);
            return kExitFailure;
        case RunOutcome::ScenarioRefused:
            PrintLine(error);
            return kExitScenarioRefused;
    }
    // The whole document exists before its first byte is written.
    std::string const out = WriteJson(document);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return kExitDone;
}

/// A whole number of bytes that a size holds, checked before CLI11 converts it (which would read
/// "-1" as the largest size and saturate a number beyond 64 bits).
CLI::Validator ByteCount() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            std::size_t bytes = 0;
            char const* const end = text.data() + text.size();
            auto const [stop, failure] = std::from_chars(text.data(), end, bytes);
            if (failure == std::errc() && stop == end) return {};
            return "expected a whole number of bytes from 0 to " +
                   std::to_string(std::numeric_limits<std::size_t>::max()) + ", got " +
                   QuoteForMessage(text);
        },
        "BYTES");
}

}  // namespace

}  // namespace vorn_cli

void AddRunCommand(CLI::App& app, int& exit_code) {
    CLI::App* run = app.add_subcommand(
        "run", "Replay a scenario in the sandbox host and print what the plug-in did, as JSON");
    auto options = std::make_shared<vorn_cli::RunCommandOptions>();
    run->add_option("scenario", options->scenario, "The scenario (JSON)")->required();
    run->add_flag("--trace", options->trace, "List every call the plug-in made, step by step");
    run->add_option("--plugin", options->plugin_path,
                    "The plug-in library to load (default: beside the program, then PATH)");
    run->add_option("--memory-budget", options->memory_budget,
                    "Bytes the host's SM_calloc may hand out at once before it throws its "
                    "out-of-memory error (default: 2 GiB; 0: no budget)")
        ->check(vorn_cli::ByteCount());
    run->callback([options, &exit_code] {
        try {
            exit_code = vorn_cli::RunCommand(*options);
        } catch (std::exception const& failure) {
            vorn_cli::PrintLine("vorn-cae: " + vorn_cli::EscapeForMessage(failure.what()));
            exit_code = vorn_cli::kExitFailure;
        }
    });
}
