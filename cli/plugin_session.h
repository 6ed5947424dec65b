// The plug-in as a program of the sandbox meets it: loaded at run time as the host loads it, with
// its four exports and the interface object it registered under the run-time type name of
// `KRV::Tooling::ICreateMesh`.
#pragma once

#include <string>

#include "krv_tooling_create_mesh.h"
#include "loader/plugin_loader.h"
#include "qx_thickness.h"

struct PluginSession {
    vorn_sandbox::PluginLibrary library;
    /// The object registered under `key`; null when nothing, or a null object, is registered.
    KRV::Tooling::ICreateMesh* mesh_interface = nullptr;
    /// Whether anything is registered under `key`, a null object included.
    bool interface_registered = false;
    std::string key;   ///< `typeid(KRV::Tooling::ICreateMesh).name()`
    std::string path;  ///< the file loaded, as an absolute path
    int (*create_filler)(QX_THICKNESS_data_s*) = nullptr;
    void (*create_range)(QX_THICKNESS_data_s*, int, unsigned int*, int, double, double, int,
                         double*, double*, int) = nullptr;
    void (*setup)(QX_THICKNESS_data_s*) = nullptr;
    void (*update)(QX_THICKNESS_data_s*) = nullptr;
};

/// Loads the plug-in from `plugin_path` (taken from the working folder when relative), or, when it
/// is empty, the plug-in's file (`vorn_sandbox::PluginFileName()`) from the program's folder, else
/// from the first folder of PATH that holds it. Then resolves the four exports and looks the
/// interface object up in the host's callback registry. The host's configuration at this moment is
/// what the plug-in's load-time registration sees (a null allocator gives a null interface object).
/// Returns false with `error` set when no library is found or loaded, or an export is missing;
/// a missing or null interface object is no failure (see `interface_registered`).
bool OpenPluginSession(std::string const& plugin_path, PluginSession& session, std::string& error);
