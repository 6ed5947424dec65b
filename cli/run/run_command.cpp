// The `run` command: reads the scenario, runs it and prints the document, or one line on stderr.
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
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

// The largest scenario `run` reads: about a million faces of one triangle each (some 190 bytes
// a face), far beyond any part a test replays, and a bound on what a file can make the run hold.
constexpr std::uintmax_t kMaxScenarioBytes = std::uintmax_t{256} << 20;

// Why `path` is not a regular file, asked without opening it (a FIFO would block the open, a
// device such as /dev/zero would never end); empty when it is one.
std::string NotARegularFile(std::string const& path) {
    std::error_code status;
    std::filesystem::file_status const file = std::filesystem::status(path, status);
    // Missing or not to be asked: the open below gives the system's reason.
    if (status) return {};
    switch (file.type()) {
        case std::filesystem::file_type::regular:
            return {};
        case std::filesystem::file_type::directory:
            return std::generic_category().message(EISDIR);
        case std::filesystem::file_type::fifo:
            return "is a FIFO (named pipe), not a regular file";
        case std::filesystem::file_type::character:
        case std::filesystem::file_type::block:
            return "is a device, not a regular file";
        case std::filesystem::file_type::socket:
            return "is a socket, not a regular file";
        default:
            return "not a regular file";
    }
}

// Opens the scenario's file once it is known to be a regular file of at most kMaxScenarioBytes;
// null with `reason` set (the system's reason or the limit) when it is not, or cannot be opened.
std::FILE* OpenScenario(std::string const& path, std::string& reason) {
    reason = NotARegularFile(path);
    if (!reason.empty()) return nullptr;
    std::error_code status;
    std::uintmax_t const size = std::filesystem::file_size(path, status);
    if (!status && size > kMaxScenarioBytes) {
        reason = "larger than the " + std::to_string(kMaxScenarioBytes) +
                 " bytes (256 MiB) a scenario may have";
        return nullptr;
    }
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) reason = std::generic_category().message(errno != 0 ? errno : ENOENT);
    return file;
}

/// The document's bytes must not depend on the platform: no newline translation on Windows.
void UseBinaryOutput() {
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

// Every line names the command first, as the other commands' lines do.
void PrintLine(std::string const& line) {
    std::string const prefixed = "vorn-cae run: " + line;
    std::fwrite(prefixed.data(), 1, prefixed.size(), stderr);
    std::fputc('\n', stderr);
}

int RunCommand(RunCommandOptions const& options) {
    UseBinaryOutput();
    std::string reason;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenScenario(options.scenario, reason),
                                                         &std::fclose);
    if (!file) {
        PrintLine(NameForMessage(options.scenario) +
                  ": cannot be read: " + EscapeForMessage(reason));
        return kExitScenarioRefused;
    }
    // Read from the file, never held whole as text: the run and its document need the room.
    Scenario scenario;
    std::string error;
    bool const parsed =
        ParseScenario(file.get(), kMaxScenarioBytes, options.scenario, scenario, error);
    file.reset();
    if (!parsed) {
        PrintLine(error);
        return kExitScenarioRefused;
    }
    RunOptions run_options;
    run_options.trace = options.trace;
    run_options.plugin_path = options.plugin_path;
    run_options.memory_budget = options.memory_budget;
    // The document goes out as it is made, once every step has run: a refused scenario writes
    // nothing on stdout.
    JsonTextOut out(
        [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); });
    RunOutcome const outcome = RunScenario(scenario, options.scenario, run_options, out, error);
    std::fflush(stdout);
    switch (outcome) {
        case RunOutcome::Done:
            return kExitDone;
        case RunOutcome::PluginUnavailable:
            PrintLine(error);
            return kExitFailure;
        case RunOutcome::ScenarioRefused:
            PrintLine(error);
            return kExitScenarioRefused;
    }
    return kExitFailure;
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
    // Its own examples: a subcommand would otherwise show the program's.
    run->footer(
        "Examples:\n"
        "  vorn-cae run examples/scenarios/filler.json            the document on stdout\n"
        "  vorn-cae run examples/scenarios/setup.json --trace     with every call the plug-in "
        "made\n"
        "  vorn-cae run big.json --memory-budget 0                without the host's budget\n"
        "\n"
        "Exit status: 0 done; 1 the plug-in cannot be loaded or the run failed; 2 a scenario "
        "that is missing, not a regular file, larger than 256 MiB, or malformed (one line on "
        "stderr, nothing on stdout).");
    run->callback([options, &exit_code] {
        try {
            exit_code = vorn_cli::RunCommand(*options);
        } catch (std::exception const& failure) {
            vorn_cli::PrintLine(vorn_cli::EscapeForMessage(failure.what()));
            exit_code = vorn_cli::kExitFailure;
        }
    });
}
