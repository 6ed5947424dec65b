// What a user would otherwise write with the toolkit's per-item API: an unstructured grid of the
// benchmark part built point by point and cell by cell with a 3-component array of element-node
// thicknesses, and the compare-and-write update of that array through the generic data array.
#include <benchmark/benchmark.h>
#include <vtkCellData.h>
#include <vtkCellType.h>
#include <vtkDoubleArray.h>
#include <vtkPoints.h>
#include <vtkSmartPointer.h>
#include <vtkUnstructuredGrid.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "bench_counters.h"
#include "structured_part.h"

namespace vorn_bench {
namespace {

// Times two jobs done through VTK's per-item calls: building the grid of a part, and updating its
// thickness array where values changed. Both benchmarks take their part from CachedPart and first
// do the work once untimed, checking the result with GridHoldsPart or the count from WriteChanged;
// a wrong result skips the benchmark with an error. The tolerance has to stay between the two
// offsets that BM_VtkUpdate adds, 5e-11 and 1e-9, or the wrong values would be written.
constexpr double kTolerance = 1e-10;

vtkSmartPointer<vtkUnstructuredGrid> BuildGrid(StructuredPart const& part) {
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (int n = 0; n < part.Nodes(); ++n) {
        double const* xyz = &part.xyz[3 * static_cast<std::size_t>(n)];
        points->InsertNextPoint(xyz[0], xyz[1], xyz[2]);
    }
    auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
    grid->SetPoints(points);
    grid->AllocateEstimate(part.Triangles(), 3);
    auto values = vtkSmartPointer<vtkDoubleArray>::New();
    values->SetName("thickness");
    values->SetNumberOfComponents(3);
    for (int t = 0; t < part.Triangles(); ++t) {
        std::size_t const first = 3 * static_cast<std::size_t>(t);
        vtkIdType const ids[3] = {part.tri_nodes[first], part.tri_nodes[first + 1],
                                  part.tri_nodes[first + 2]};
        grid->InsertNextCell(VTK_TRIANGLE, 3, ids);
        // Appended in the same pass as the cell, so tuple t belongs to cell t; GridHoldsPart and
        // WriteChanged rely on that.
        values->InsertNextTuple3(part.tri_values[first], part.tri_values[first + 1],
                                 part.tri_values[first + 2]);
    }
    grid->GetCellData()->AddArray(values);
    return grid;
}

bool GridHoldsPart(vtkUnstructuredGrid* grid, StructuredPart const& part) {
    vtkDataArray* values = grid->GetCellData()->GetArray("thickness");
    // The null test stands before the tuple count because || stops at the first true condition, so
    // a missing array is not dereferenced.
    if (grid->GetNumberOfCells() != part.Triangles() || grid->GetNumberOfPoints() != part.Nodes() ||
        values == nullptr || values->GetNumberOfTuples() != part.Triangles()) {
        return false;
    }
    for (vtkIdType t = 0; t < part.Triangles(); ++t) {
        for (int j = 0; j < 3; ++j) {
            // Exact comparison is right here, since the values went into a double array without
            // any arithmetic.
            if (values->GetComponent(t, j) != part.tri_values[3 * static_cast<std::size_t>(t) + j])
                return false;
        }
    }
    return true;
}

std::size_t WriteChanged(double const* fresh, vtkDataArray* held, vtkIdType tuples) {
    std::size_t written = 0;
    for (vtkIdType t = 0; t < tuples; ++t) {
        for (int j = 0; j < 3; ++j) {
            double const value = fresh[3 * t + j];
            // Written as a negated <= so that a NaN difference, for which each comparison is
            // false, counts as changed and is written.
            if (!(std::fabs(value - held->GetComponent(t, j)) <= kTolerance)) {
                held->SetComponent(t, j, value);
                ++written;
            }
        }
    }
    return written;
}

void BM_VtkBuildItem(benchmark::State& state) {
    StructuredPart const& part = CachedPart(static_cast<int>(state.range(0)));
    vtkSmartPointer<vtkUnstructuredGrid> grid = BuildGrid(part);
    if (!GridHoldsPart(grid, part)) {
        state.SkipWithError("the grid does not hold the part");
        return;
    }
    // GetActualMemorySize reports kibibytes, hence the 1024.
    double const bytes = 1024.0 * static_cast<double>(grid->GetActualMemorySize());
    TriangleTimer timer(state, part.Triangles());
    for (auto _ : state) {
        timer.Prepare([&] { grid = nullptr; });  // the previous grid is released untimed
        timer.Time([&] {
            grid = BuildGrid(part);
            benchmark::DoNotOptimize(grid.Get());
        });
    }
    timer.Report();
    ReportBytesPerTriangle(state, static_cast<std::size_t>(bytes), part.Triangles());
}
BENCHMARK(BM_VtkBuildItem)->Apply(PartSizes);

void BM_VtkUpdate(benchmark::State& state) {
    StructuredPart const& part = CachedPart(static_cast<int>(state.range(0)));
    vtkSmartPointer<vtkUnstructuredGrid> grid = BuildGrid(part);
    vtkDataArray* held = grid->GetCellData()->GetArray("thickness");
    std::size_t const count = part.tri_values.size();
    std::vector<double> moved(count);
    std::size_t expected = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Decided per entry, so triangles that share an entry see it change together.
        bool const changed = EntryInChangedHalf(part.tri_entries[i]);
        moved[i] = part.tri_values[i] + (changed ? kChangedOffset : kUnchangedOffset);
        if (changed) ++expected;
    }
    // This first update also leaves the changed half at its moved values in the grid, which the
    // timed loop starts from.
    if (WriteChanged(moved.data(), held, part.Triangles()) != expected) {
        state.SkipWithError("the update wrote the wrong number of values");
        return;
    }

    TriangleTimer timer(state, part.Triangles());
    bool forth = false;
    for (auto _ : state) {
        // The first pass goes back to the part's own values and the next to the moved ones. Each
        // pass thus finds the changed half 1e-9 away and writes it, while the other half is at
        // most 5e-11 away and stays. Passing the same values twice would time an update that
        // writes nothing.
        double const* fresh = forth ? moved.data() : part.tri_values.data();
        forth = !forth;
        timer.Time([&] { benchmark::DoNotOptimize(WriteChanged(fresh, held, part.Triangles())); });
    }
    timer.Report();
}
BENCHMARK(BM_VtkUpdate)->Apply(PartSizes);

}  // namespace
}  // namespace vorn_bench
