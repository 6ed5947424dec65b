// Finding and loading the plug-in as a program of the sandbox meets it: its file given, or beside
// the program, or in a folder of PATH, loaded as `vorn_sandbox::LoadedPlugin`.
#pragma once

#include <string>

#include "loader/loaded_plugin.h"

/// Loads the plug-in from `plugin_path` (taken from the working folder when relative), or, when it
/// is empty, the plug-in's file (`vorn_sandbox::PluginFileName()`) from the program's folder, else
/// from the first folder of PATH that holds it (see `vorn_sandbox::LoadedPlugin::Load`). Returns
/// false with `error` set ("cannot load PATH: reason", "PATH does not export NAME") when no
/// library is found or loaded, or an export is missing; a missing or null interface object is no
/// failure.
bool OpenPluginSession(std::string const& plugin_path, vorn_sandbox::LoadedPlugin& plugin,
                       std::string& error);
