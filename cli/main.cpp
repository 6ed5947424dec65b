// The vorn-cae program: the sandbox's command line, one subcommand per job.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "message_quote.h"

namespace {

std::string Quoted(std::string const& text) {
    return vorn_cli::QuoteForMessage(text);
}

// Whether `argument` (with any "=value") is one of the program's own options.
bool KnownOption(CLI::App const& app, std::string const& argument) {
    std::string const name = argument.substr(0, argument.find('='));
    for (CLI::Option const* option : app.get_options())
        if (option->check_name(name)) return true;
    return false;
}

// The first argument that is neither the program's option nor a command, with what it is meant
// as; without this CLI11 answers only that a command is required.
bool UnknownLeadingArgument(CLI::App const& app, int argc, char** argv, std::string& kind,
                            std::string& name) {
    for (int i = 1; i < argc; ++i) {
        std::string const argument = argv[i];
        if (!argument.empty() && argument[0] == '-') {
            if (KnownOption(app, argument)) continue;
            kind = "option";
            name = argument;
            return true;
        }
        for (CLI::App const* command : app.get_subcommands({}))
            if (command->check_name(argument)) return false;
        kind = "command";
        name = argument;
        return true;
    }
    return false;
}

// "run, demo, analyse and help": the commands this build has.
std::string CommandNames(CLI::App const& app) {
    std::vector<std::string> names;
    for (CLI::App const* command : app.get_subcommands({}))
        names.push_back(command->get_name());
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

// The program's examples; `analyse` only in a build that has it (the part analysis needs Embree
// and assimp).
std::string ProgramFooter(bool has_analyse) {
    return std::string(
               "Examples:\n"
               "  vorn-cae demo                             the sample tray's plot into "
               "./out\n"
               "  vorn-cae demo --out plot --view top       the same seen from above, "
               "into ./plot\n"
               "  vorn-cae run examples/scenarios/filler.json\n") +
           (has_analyse ? "  vorn-cae analyse part.stl                 the wall thickness of "
                          "your own part\n"
                        : "") +
           "  vorn-cae help demo                        the demo's options\n"
           "\n"
           "Exit status: 0 done; 1 a failure while working; 2 bad arguments or an input file "
           "that is missing, unreadable or malformed.";
}

// Where a usage error's reader finds more: the help of the command given, else the program's.
std::string HelpFor(CLI::App const& app, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        for (CLI::App const* command : app.get_subcommands({}))
            if (command->check_name(argv[i])) return "vorn-cae help " + command->get_name();
    }
    return "vorn-cae --help";
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "vorn-cae: runs the thickness display plug-in in the sandbox host, as the CAD "
        "host runs it"};
    // The same command line on every platform: an argument that starts with '/' is an absolute
    // path, never an option (CLI11 reads "/name" as an option on Windows unless told otherwise).
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("vorn-cae ") + VORN_CAE_VERSION,
                         "Print the version and exit");
    int exit_code = 0;
    AddRunCommand(app, exit_code);
    AddDemoCommand(app, exit_code);
    AddAnalyseCommand(app, exit_code);
    bool has_analyse = false;
    for (CLI::App const* command : app.get_subcommands({}))
        has_analyse = has_analyse || command->get_name() == "analyse";
    app.footer(ProgramFooter(has_analyse));

    std::string topic;
    CLI::App* help = app.add_subcommand("help", "Describe the program, or one command");
    help->add_option("command", topic, "The command to describe");
    help->callback([&app, &topic, &exit_code] {
        // App::help describes the command that was given, which here is `help` itself.
        if (topic.empty()) {
            std::cout << app.get_formatter()->make_help(&app, app.get_name(),
                                                        CLI::AppFormatMode::Normal);
            return;
        }
        for (CLI::App* command : app.get_subcommands({})) {
            if (command->check_name(topic)) {
                std::cout << command->get_formatter()->make_help(command, command->get_name(),
                                                                 CLI::AppFormatMode::Normal);
                return;
            }
        }
        std::cerr << "vorn-cae: no command " << Quoted(topic) << "; the commands are "
                  << CommandNames(app) << '\n';
        exit_code = 2;
    });

    std::string kind;
    std::string unknown;
    if (UnknownLeadingArgument(app, argc, argv, kind, unknown)) {
        std::cerr << "vorn-cae: unknown " << kind << ' ' << Quoted(unknown) << "; the commands are "
                  << CommandNames(app) << " (vorn-cae --help)\n";
        return 2;
    }
    try {
        app.parse(argc, argv);
    } catch (CLI::ParseError const& error) {
        // --help and --version end the parse with status 0 and print what was asked for.
        if (error.get_exit_code() == 0) return app.exit(error);
        // A usage error is the command line's fault, as a refused scenario is the scenario's:
        // one line, with where to read more.
        std::string message = error.what();
        while (!message.empty() && message.back() == '\n')
            message.pop_back();
        std::cerr << "vorn-cae: " << vorn_cli::EscapeForMessage(message) << " (see "
                  << HelpFor(app, argc, argv) << ")\n";
        return 2;
    }
    return exit_code;
}
