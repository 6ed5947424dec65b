// The plug-in as the host meets it: its library loaded at run time, its four exports typed from
// their declarations, the interface object it registered in the callback registry, and one way to
// call each operation through either of them.
#pragma once

#include <string>

#include "krv_tooling_create_mesh.h"
#include "loader/plugin_loader.h"
#include "qx_thickness.h"
#include "qx_thickness_cae.h"

namespace vorn_sandbox {

/// The plug-in's exports, with the types of their declarations in qx_thickness_cae.h.
struct PluginExports {
    decltype(&QX_CreateFillerMeshDriver) filler = nullptr;
    decltype(&QX_create_range_mesh_driver) range = nullptr;
    decltype(&QX_setup_color_plot_data) setup = nullptr;
    decltype(&QX_UpdateColorPlotData) update = nullptr;
};

/// The four operations of the plug-in.
enum class Operation { Setup, Update, Filler, Range };

/// How a call reaches the plug-in: through the registered interface object or its export.
enum class Route { Interface, Export };

/// The range mesh driver's arguments after the record, as the driver takes them.
struct RangeCall {
    int face_count = 0;
    unsigned int* faces = nullptr;
    int mode = 0;
    double lower = 0.0;
    double upper = 0.0;
    int ranges = 0;
    double* range_min = nullptr;
    double* range_max = nullptr;
    int start = 0;
};

/// The key of the plug-in's interface object in the callback registry:
/// `typeid(KRV::Tooling::ICreateMesh).name()`.
char const* InterfaceKey();

/// Why a plug-in did not load.
enum class LoadFailure {
    None,           ///< it loaded
    Library,        ///< the platform's loader refused the file
    MissingExport,  ///< the library lacks one of the four exports
};

/// A loaded plug-in. Loading it runs its load-time registration with the host's configuration of
/// that moment (a null allocator gives a null interface object); unloading it withdraws the
/// registration.
struct LoadedPlugin {
    PluginLibrary library;
    std::string path;  ///< the file loaded, as given to `Load`; empty when none is
    PluginExports exports;
    /// The object registered under `InterfaceKey()`; null when nothing, or a null object, is.
    KRV::Tooling::ICreateMesh* create_mesh = nullptr;
    /// Whether anything is registered under `InterfaceKey()`, a null object included.
    bool interface_registered = false;

    /// Loads the library at `path` and resolves the four exports, then looks the interface
    /// object up. When the library does not load or lacks an export it is unloaded again and
    /// `detail` gets the platform's reason or the name of the first missing export. A missing or
    /// null interface object is no failure.
    LoadFailure Load(std::string const& path, std::string& detail);
    void Unload();

    /// Calls `operation` on `record` by `route`; `range` is read for the range mesh only. The
    /// filler mesh has an export alone and takes it on either route. The interface route needs a
    /// non-null `create_mesh`. Returns what the filler mesh driver returns, else 0. Exceptions that
    /// leave the plug-in pass on to the caller.
    int Call(Operation operation, Route route, QX_THICKNESS_data_s* record,
             RangeCall const& range = RangeCall()) const;
};

}  // namespace vorn_sandbox
