// The toolkit doing the plug-in's whole work: the grid of every face built item by item from the
// thickness record, each element-node value computed on the way through the same node face entry
// lookups of the thickness library and the same value rule; and the update that computes the
// values again that way and writes those that changed through the generic data array.
#include <benchmark/benchmark.h>
#include <vtkCellData.h>
#include <vtkCellType.h>
#include <vtkDoubleArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkSmartPointer.h>
#include <vtkUnstructuredGrid.h>

#include <cmath>
#include <cstddef>
#include <string>

#include "bench_counters.h"
#include "plugin_checks.h"
#include "plugin_scene.h"
#include "qx_thickness.h"
#include "same_work_rule.h"

namespace vorn_bench {
namespace {

constexpr double kTolerance = 1e-10;

QX_NODE_FACE_ENTRY_s* NodeEntry(QX_THICKNESS_data_s* record, int node, unsigned int face_tag) {
    QX_NODE_FACE_ENTRY_s* entry = nullptr;
    QX_node_get_node_face_entry(record, node, face_tag, &entry);
    return entry;
}

QX_FACE_MESH_INFO_s* FaceInfo(QX_THICKNESS_data_s* record, unsigned int face_tag) {
    QX_FACE_MESH_INFO_s* info = nullptr;
    if (!QX_find_key(record->face_map, &face_tag, &info)) return nullptr;
    return info;
}

QX_ELEMENT_s* ListedElement(QX_THICKNESS_data_s* record, QX_FACE_MESH_INFO_s const& info, int i) {
    int const k = info.elems[i];
    return k >= 0 && k < record->element_count ? &record->elements[k] : nullptr;
}

// The element's three values with the rule's two passes of lookups: one that decides whether
// the element is marked, one that reads the values. A node without an entry gets 0.
void ElementValues(QX_THICKNESS_data_s* record, SignRule const& rule, QX_ELEMENT_s const& element,
                   unsigned int face_tag, double values[3]) {
    bool marked = false;
    for (int j = 0; j < 3; ++j) {
        if (EntryMarks(rule, NodeEntry(record, element.nodes[j], face_tag))) marked = true;
    }
    for (int j = 0; j < 3; ++j) {
        QX_NODE_FACE_ENTRY_s const* entry = NodeEntry(record, element.nodes[j], face_tag);
        values[j] =
            entry != nullptr ? NodeValue<ValueVariant::Face>(rule, *entry, element, marked) : 0.0;
    }
}

// One point per node face entry, made when an element first uses it; the entry's face node tag
// holds the point's id + 1, as it would hold the display node's tag. The element's face element
// tag holds its cell's id + 1.
vtkSmartPointer<vtkUnstructuredGrid> BuildGridFromRecord(QX_THICKNESS_data_s* record) {
    QX_assign_mesh_nodes_info(record);
    SignRule const rule = SignRule::Of(*record);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
    grid->SetPoints(points);
    grid->AllocateEstimate(record->plot_element_total, 3);
    auto values = vtkSmartPointer<vtkDoubleArray>::New();
    values->SetName("thickness");
    values->SetNumberOfComponents(3);

    for (int f = 0; f < record->face_count; ++f) {
        unsigned int const face_tag = record->faces[f].face_tag;
        QX_FACE_MESH_INFO_s const* info = FaceInfo(record, face_tag);
        if (info == nullptr) continue;
        for (int i = 0; i < info->elem_count; ++i) {
            QX_ELEMENT_s* element = ListedElement(record, *info, i);
            if (element == nullptr) continue;
            vtkIdType ids[3];
            bool complete = true;
            for (int j = 0; j < 3 && complete; ++j) {
                int const node = element->nodes[j];
                QX_NODE_FACE_ENTRY_s* entry = NodeEntry(record, node, face_tag);
                complete = entry != nullptr;
                if (!complete) break;
                if (entry->face_node_tag == 0) {
                    vtkIdType const id = points->InsertNextPoint(record->node_points[node].xyz);
                    entry->face_node_tag = static_cast<unsigned int>(id + 1);
                }
                ids[j] = static_cast<vtkIdType>(entry->face_node_tag) - 1;
            }
            if (!complete) continue;
            vtkIdType const cell = grid->InsertNextCell(VTK_TRIANGLE, 3, ids);
            element->face_elem_tag = static_cast<unsigned int>(cell + 1);
            double value[3];
            ElementValues(record, rule, *element, face_tag, value);
            values->InsertNextTuple3(value[0], value[1], value[2]);
        }
    }
    grid->GetCellData()->AddArray(values);
    return grid;
}

// Computes every element's values again and writes those that differ by more than the
// tolerance; returns how many it wrote.
std::size_t UpdateValuesFromRecord(QX_THICKNESS_data_s* record, vtkDataArray* held) {
    SignRule const rule = SignRule::Of(*record);
    std::size_t written = 0;
    for (int f = 0; f < record->face_count; ++f) {
        unsigned int const face_tag = record->faces[f].face_tag;
        QX_FACE_MESH_INFO_s const* info = FaceInfo(record, face_tag);
        if (info == nullptr) continue;
        for (int i = 0; i < info->elem_count; ++i) {
            QX_ELEMENT_s const* element = ListedElement(record, *info, i);
            if (element == nullptr || element->face_elem_tag == 0) continue;
            vtkIdType const cell = static_cast<vtkIdType>(element->face_elem_tag) - 1;
            double value[3];
            ElementValues(record, rule, *element, face_tag, value);
            for (int j = 0; j < 3; ++j) {
                if (!(std::fabs(value[j] - held->GetComponent(cell, j)) <= kTolerance)) {
                    held->SetComponent(cell, j, value[j]);
                    ++written;
                }
            }
        }
    }
    return written;
}

// The cells come in the part's triangle order (faces in order, each face's elements ascending):
// cell t must be triangle t, on the positions of its nodes, holding `offset` more than its
// entries' thicknesses where the entry is in the changed half.
std::string CheckGrid(vtkUnstructuredGrid* grid, StructuredPart const& part, double offset) {
    vtkDataArray* values = grid->GetCellData()->GetArray("thickness");
    if (grid->GetNumberOfCells() != part.Triangles() ||
        grid->GetNumberOfPoints() != part.Entries() || values == nullptr ||
        values->GetNumberOfTuples() != part.Triangles()) {
        return "the grid does not have a cell per triangle and a point per entry";
    }
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType t = 0; t < part.Triangles(); ++t) {
        grid->GetCellPoints(t, ids);
        for (int j = 0; j < 3; ++j) {
            std::size_t const i = 3 * static_cast<std::size_t>(t) + static_cast<std::size_t>(j);
            double xyz[3];
            grid->GetPoint(ids->GetId(j), xyz);
            double const* expected_xyz = &part.xyz[3 * static_cast<std::size_t>(part.tri_nodes[i])];
            if (xyz[0] != expected_xyz[0] || xyz[1] != expected_xyz[1] ||
                xyz[2] != expected_xyz[2]) {
                return "cell " + std::to_string(t) + " node " + std::to_string(j) +
                       " is not at its node's position";
            }
            double const expected =
                part.tri_values[i] + (EntryInChangedHalf(part.tri_entries[i]) ? offset : 0.0);
            if (values->GetComponent(t, j) != expected) {
                return "cell " + std::to_string(t) + " node " + std::to_string(j) + " holds " +
                       std::to_string(values->GetComponent(t, j));
            }
        }
    }
    return {};
}

void BM_VtkSetupSameWork(benchmark::State& state) {
    Scene& scene = Scene::For(static_cast<int>(state.range(0)));
    QX_THICKNESS_data_s* record = scene.FreshRecord();
    vtkSmartPointer<vtkUnstructuredGrid> grid = BuildGridFromRecord(record);
    std::string const error = CheckGrid(grid, scene.Part(), 0.0);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    double const bytes = 1024.0 * static_cast<double>(grid->GetActualMemorySize());
    TriangleTimer timer(state, scene.Triangles());
    for (auto _ : state) {
        timer.Prepare([&] {
            grid = nullptr;
            record = scene.FreshRecord();
        });
        timer.Time([&] {
            grid = BuildGridFromRecord(record);
            benchmark::DoNotOptimize(grid.Get());
        });
    }
    timer.Report();
    ReportBytesPerTriangle(state, static_cast<std::size_t>(bytes), scene.Triangles());
}
BENCHMARK(BM_VtkSetupSameWork)->Apply(PartSizes);

void BM_VtkUpdateSameWork(benchmark::State& state) {
    Scene& scene = Scene::For(static_cast<int>(state.range(0)));
    QX_THICKNESS_data_s* record = scene.FreshRecord();
    vtkSmartPointer<vtkUnstructuredGrid> grid = BuildGridFromRecord(record);
    vtkDataArray* held = grid->GetCellData()->GetArray("thickness");

    // As the plug-in's update benchmark: the changed half moves back and forth by more than the
    // tolerance, the other half by less.
    EntryOffsets const moved{kChangedOffset, kUnchangedOffset};
    EntryOffsets const back{};
    scene.SetEntryOffsets(moved);
    std::size_t const written = UpdateValuesFromRecord(record, held);
    std::string error = CheckGrid(grid, scene.Part(), kChangedOffset);
    if (error.empty() && written != ChangedElementNodes(scene)) {
        error = "the update wrote " + std::to_string(written) + " values";
    }
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }

    TriangleTimer timer(state, scene.Triangles());
    bool forth = false;
    for (auto _ : state) {
        timer.Prepare([&] { scene.SetEntryOffsets(forth ? moved : back); });
        forth = !forth;
        timer.Time([&] { benchmark::DoNotOptimize(UpdateValuesFromRecord(record, held)); });
    }
    scene.SetEntryOffsets(back);
    timer.Report();
    state.counters["written_per_tri"] =
        static_cast<double>(written) / static_cast<double>(scene.Triangles());
}
BENCHMARK(BM_VtkUpdateSameWork)->Apply(PartSizes);

}  // namespace
}  // namespace vorn_bench
