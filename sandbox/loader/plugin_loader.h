// Loading and unloading a plug-in library at run time, as the host does: dlopen on POSIX,
// LoadLibrary on Windows.
#pragma once

#include <string>

namespace vorn_sandbox {

/// A loaded library; unloads it when destroyed (or at `Unload`).
class PluginLibrary {
public:
    PluginLibrary() = default;
    ~PluginLibrary();
    PluginLibrary(PluginLibrary&& other) noexcept;
    PluginLibrary& operator=(PluginLibrary&& other) noexcept;
    PluginLibrary(PluginLibrary const&) = delete;
    PluginLibrary& operator=(PluginLibrary const&) = delete;

    /// Loads the library at `path`; on failure returns false and leaves the reason in `Error()`.
    bool Load(std::string const& path);
    /// Unloads it; the library's load-time registrations are withdrawn as it goes.
    void Unload();
    bool IsLoaded() const { return m_handle != nullptr; }

    /// The address of an exported symbol, or null.
    void* Symbol(char const* name) const;

    std::string const& Error() const { return m_error; }

private:
    void* m_handle = nullptr;
    std::string m_error;
};

/// The plug-in's file name on this platform ("libvorn_cae.so" or "libvorn_cae.dll").
char const* PluginFileName();

/// The folder of the running program, with a trailing separator.
std::string ProgramFolder();

}  // namespace vorn_sandbox
