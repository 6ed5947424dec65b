// Finding the plug-in's file beside the program or on PATH, and loading it.
#include "plugin_session.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "message_quote.h"

namespace {

#if defined(_WIN32)
// Turns an optional plug-in path into a loaded plug-in or an error text. A given path skips the
// search; an empty one is replaced by the first candidate that is a regular file. Either way the
// path is made absolute before the load, and each way the load can fail gets its own message.
constexpr char kPathSeparator = ';';
#else
constexpr char kPathSeparator = ':';
#endif

// With the error code the query does not throw: a missing or unreadable candidate counts as no
// file and the search goes on.
bool IsFile(std::string const& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(std::filesystem::path(path), ignored);
}

/// Where the host would look: the program's folder, then every folder of PATH in order.
std::vector<std::string> PluginCandidates() {
    std::string const file = vorn_sandbox::PluginFileName();
    std::vector<std::string> candidates;
    std::string const program_folder = vorn_sandbox::ProgramFolder();
    // Joined as plain text, so the folder's name has to end in a separator; PATH entries get
    // theirs from the `/` operator below.
    if (!program_folder.empty()) candidates.push_back(program_folder + file);
    char const* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    std::size_t begin = 0;
    // With ':' as separator, "/a::/b" (6 characters) starts passes at 0, 3 and 4, then stops at 7.
    // The empty middle entry is skipped, not taken as the working folder.
    while (begin <= folders.size()) {
        std::size_t end = folders.find(kPathSeparator, begin);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(begin, end - begin);
        if (!folder.empty()) candidates.push_back((std::filesystem::path(folder) / file).string());
        begin = end + 1;
    }
    return candidates;
}

bool FindPlugin(std::string& found, std::string& error) {
    for (std::string const& candidate : PluginCandidates()) {
        if (!IsFile(candidate)) continue;
        found = candidate;
        return true;
    }
    error = std::string(vorn_sandbox::PluginFileName()) + " is neither beside the program (" +
            vorn_cli::NameForMessage(vorn_sandbox::ProgramFolder()) +
            ") nor in a folder of PATH; give it with --plugin";
    return false;
}

}  // namespace

bool OpenPluginSession(std::string const& plugin_path, vorn_sandbox::LoadedPlugin& plugin,
                       std::string& error) {
    std::string path = plugin_path;
    // FindPlugin writes its hit into `path`, and has already set `error` when it fails.
    if (path.empty() && !FindPlugin(path, error)) return false;
    // A bare file name would send the platform's loader to its own search path.
    std::error_code ignored;
    std::filesystem::path const absolute = std::filesystem::absolute(path, ignored);
    // An empty result means the conversion failed; the path then goes to the loader as it stands.
    if (!absolute.empty()) path = absolute.string();
    std::string detail;
    switch (plugin.Load(path, detail)) {
        case vorn_sandbox::LoadFailure::None:
            return true;
        case vorn_sandbox::LoadFailure::Library:
            error = "cannot load " + vorn_cli::NameForMessage(path) + ": " +
                    vorn_cli::EscapeForMessage(detail);
            return false;
        case vorn_sandbox::LoadFailure::MissingExport:
            error = vorn_cli::NameForMessage(path) + " does not export " + detail;
            return false;
    }
    return false;
}
