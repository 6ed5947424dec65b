// Loading and unloading a plug-in library at run time.
#include "loader/plugin_loader.h"

#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#endif

namespace vorn_sandbox {

// Owns one dynamic library handle and gives the Windows and POSIX loaders the same set of
// functions, chosen at compile time. A null handle means that nothing is loaded, which makes
// `Unload` repeatable and `Symbol` return null. `Load` drops the previous library before opening
// the next, so a failed load leaves the object empty.
PluginLibrary::~PluginLibrary() {
    Unload();
}

// The source is left with a null handle, so its destructor does not release the library a second
// time.
PluginLibrary::PluginLibrary(PluginLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_error(std::move(other.m_error)) {}

PluginLibrary& PluginLibrary::operator=(PluginLibrary&& other) noexcept {
    // Without this test a self-move would unload the library it is meant to keep.
    if (this != &other) {
        Unload();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_error = std::move(other.m_error);
    }
    return *this;
}

#if defined(_WIN32)

bool PluginLibrary::Load(std::string const& path) {
    Unload();
    m_handle = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
    if (m_handle != nullptr) return true;
    m_error = "LoadLibrary failed for " + path + " (error " + std::to_string(GetLastError()) + ")";
    return false;
}

void PluginLibrary::Unload() {
    if (m_handle == nullptr) return;
    FreeLibrary(reinterpret_cast<HMODULE>(m_handle));
    m_handle = nullptr;
}

void* PluginLibrary::Symbol(char const* name) const {
    if (m_handle == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(m_handle), name));
}

char const* PluginFileName() {
    return "libvorn_cae.dll";
}

std::string ProgramFolder() {
    char buffer[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    // A failed query returns length 0, which gives an empty path and so an empty folder.
    std::string path(buffer, length);
    std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

#else

bool PluginLibrary::Load(std::string const& path) {
    Unload();
    // `RTLD_NOW` makes an unresolved symbol fail here instead of at a later call, and `RTLD_LOCAL`
    // keeps the library's symbols out of later lookups by other libraries.
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle != nullptr) return true;
    // `dlerror` clears its message when read, so it is called once and the result kept.
    char const* reason = dlerror();
    m_error = reason != nullptr ? reason : ("dlopen failed for " + path);
    return false;
}

void PluginLibrary::Unload() {
    if (m_handle == nullptr) return;
    dlclose(m_handle);
    m_handle = nullptr;
}

void* PluginLibrary::Symbol(char const* name) const {
    if (m_handle == nullptr) return nullptr;
    return dlsym(m_handle, name);
}

char const* PluginFileName() {
    return "libvorn_cae.so";
}

std::string ProgramFolder() {
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer));
    // `readlink` returns -1 on failure and adds no terminating zero, so the string is built from
    // the length.
    if (length <= 0) return std::string();
    std::string path(buffer, static_cast<std::size_t>(length));
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

#endif

}  // namespace vorn_sandbox
