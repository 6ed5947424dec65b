// Loading the plug-in, resolving its exports and calling its operations by route.
#include "loader/loaded_plugin.h"

#include <typeinfo>

#include "krv_system.h"

namespace vorn_sandbox {

namespace {

// Loads a plug-in library, resolves its four exports and forwards operations to them or to the
// interface object found in the callback registry. `Load` begins with `Unload`, so pointers from
// an earlier library cannot mix with new ones, and it stores the path only after the exports have
// resolved. `Call` uses the stored pointers without checking them, so it needs a successful `Load`
// first.
template <class Function>
bool Resolve(PluginLibrary const& library, char const* name, Function& function,
             std::string& missing) {
    void* symbol = library.Symbol(name);
    if (symbol == nullptr) {
        missing = name;
        return false;
    }
    // The platform's loader hands out functions as object pointers.
    function = reinterpret_cast<Function>(symbol);
    return true;
}

}  // namespace

char const* InterfaceKey() {
    return typeid(KRV::Tooling::ICreateMesh).name();
}

LoadFailure LoadedPlugin::Load(std::string const& path, std::string& detail) {
    Unload();
    if (!library.Load(path)) {
        detail = library.Error();
        return LoadFailure::Library;
    }
    // The `||` chain stops at the first failure, so `detail` names the first missing export.
    // Exports resolved before it are cleared by `Unload`.
    if (!Resolve(library, "QX_CreateFillerMeshDriver", exports.filler, detail) ||
        !Resolve(library, "QX_create_range_mesh_driver", exports.range, detail) ||
        !Resolve(library, "QX_setup_color_plot_data", exports.setup, detail) ||
        !Resolve(library, "QX_UpdateColorPlotData", exports.update, detail)) {
        Unload();
        return LoadFailure::MissingExport;
    }
    bool found = false;
    // `found` tells a registered null object from no registration, which the returned pointer
    // alone cannot. The cast from `void*` checks nothing and relies on the key being the name of
    // this very type.
    void* object = KRV::System::FindLibraryCallback(InterfaceKey(), &found);
    interface_registered = found;
    create_mesh = static_cast<KRV::Tooling::ICreateMesh*>(object);
    this->path = path;
    return LoadFailure::None;
}

void LoadedPlugin::Unload() {
    library.Unload();
    path.clear();
    // These pointers lead into the library just released, so they are reset together with it.
    exports = PluginExports();
    create_mesh = nullptr;
    interface_registered = false;
}

int LoadedPlugin::Call(Operation operation, Route route, QX_THICKNESS_data_s* record,
                       RangeCall const& range) const {
    bool const via_interface = route == Route::Interface;
    switch (operation) {
        case Operation::Setup:
            if (via_interface)
                create_mesh->SetupColorPlotData(record);
            else
                exports.setup(record);
            return 0;
        case Operation::Update:
            if (via_interface)
                create_mesh->UpdateColorPlotData(record);
            else
                exports.update(record);
            return 0;
        case Operation::Filler:
            // The route is ignored here, so a null `create_mesh` does not matter.
            return exports.filler(record);
        case Operation::Range:
            if (via_interface) {
                create_mesh->CreateRangeMeshDriver(
                    record, range.face_count, range.faces, range.mode, range.lower, range.upper,
                    range.ranges, range.range_min, range.range_max, range.start);
            } else {
                exports.range(record, range.face_count, range.faces, range.mode, range.lower,
                              range.upper, range.ranges, range.range_min, range.range_max,
                              range.start);
            }
            return 0;
    }
    return 0;
}

}  // namespace vorn_sandbox
