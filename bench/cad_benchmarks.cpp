// CAD parts read and meshed by the analysis's CAD reader against OpenCASCADE's own reader and
// BRepMesh_IncrementalMesh alone with the same deflections, on the sample parts of occt-misc.
#include <benchmark/benchmark.h>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <IGESControl_Reader.hxx>
#include <STEPControl_Reader.hxx>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "analysis/cad_reader.h"

namespace {

std::vector<std::string> const& SampleParts() {
    static std::vector<std::string> const parts = {
        "step/screw.step", "step/linkrods.step", "iges/bearing.iges",      "iges/hammer.iges",
        "occ/bottle.brep", "occ/Bottom.brep",    "occ/Pump_TopCover.brep", "occ/CrankArm.brep"};
    return parts;
}

std::string SamplePath(benchmark::State const& state) {
    return "/usr/share/opencascade/data/" + SampleParts()[static_cast<std::size_t>(state.range(0))];
}

void AllParts(benchmark::internal::Benchmark* benchmark) {
    for (std::size_t i = 0; i < SampleParts().size(); ++i)
        benchmark->Arg(static_cast<int>(i));
    benchmark->Unit(benchmark::kMillisecond);
}

// The part's shape as OpenCASCADE's reader of its ending gives it.
TopoDS_Shape ReadShape(std::string const& path) {
    std::string const ending = path.substr(path.find_last_of('.') + 1);
    if (ending == "step") {
        STEPControl_Reader reader;
        if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return {};
        reader.TransferRoots();
        return reader.OneShape();
    }
    if (ending == "iges") {
        IGESControl_Reader reader;
        if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return {};
        reader.TransferRoots();
        return reader.OneShape();
    }
    TopoDS_Shape shape;
    BRep_Builder builder;
    BRepTools::Read(shape, path.c_str(), builder);
    return shape;
}

bool StartPart(benchmark::State& state, std::string const& path) {
    vorn_analysis::SilenceCadMessages();
    state.SetLabel(std::filesystem::path(path).filename().string());
    if (std::filesystem::exists(path)) return true;
    state.SkipWithError("occt-misc's sample parts are not installed");
    return false;
}

void ReadAndMesh(benchmark::State& state, vorn_analysis::CadOptions const& options) {
    std::string const path = SamplePath(state);
    if (!StartPart(state, path)) return;
    std::size_t triangles = 0;
    for (auto _ : state) {
        vorn_analysis::CadOutcome const read = vorn_analysis::ReadCadPart(path, options);
        triangles = read.read.mesh.triangles.size();
        benchmark::DoNotOptimize(triangles);
    }
    if (triangles == 0) state.SkipWithError("the part did not mesh");
    state.counters["triangles"] = static_cast<double>(triangles);
}

// The whole CAD reading, long edges split.
void BM_CadReadAndMesh(benchmark::State& state) {
    ReadAndMesh(state, {});
}
BENCHMARK(BM_CadReadAndMesh)->Apply(AllParts);

// The same without the split of long edges: what the reading adds to OpenCASCADE's own work.
void BM_CadReadAndMeshUnsplit(benchmark::State& state) {
    vorn_analysis::CadOptions options;
    options.max_edge = std::numeric_limits<double>::max();
    ReadAndMesh(state, options);
}
BENCHMARK(BM_CadReadAndMeshUnsplit)->Apply(AllParts);

// OpenCASCADE's reader and mesher alone, with the deflections the CAD reader chose for the part.
void BM_OcctReadAndMesh(benchmark::State& state) {
    std::string const path = SamplePath(state);
    if (!StartPart(state, path)) return;
    vorn_analysis::CadReport const chosen = vorn_analysis::ReadCadPart(path, {}).report;
    double const angular = chosen.angular_deflection * 3.14159265358979323846 / 180.0;
    bool meshed = false;
    for (auto _ : state) {
        TopoDS_Shape const shape = ReadShape(path);
        // The readers give mm, as the CAD reader's deflection is.
        BRepMesh_IncrementalMesh const mesh(shape, chosen.deflection, false, angular, true);
        meshed = mesh.IsDone();
        benchmark::DoNotOptimize(meshed);
    }
    if (!meshed) state.SkipWithError("OpenCASCADE did not mesh the part");
}
BENCHMARK(BM_OcctReadAndMesh)->Apply(AllParts);

}  // namespace
