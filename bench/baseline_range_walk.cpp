// The memory limit of the range mesh's order: the tightest loops that select the elements range
// by range in the order the thickness library does, then walk that list once over the same
// tables the range mesh reads (elements, their node face entries with their index by node, the
// entries' results, the node positions) and do the range mesh's essential work into flat
// arrays: a point per entry used, three point ids and three values per selected element. The
// walk runs with and without asking for the memory of the elements ahead.
#include <benchmark/benchmark.h>

#include <xmmintrin.h>
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "bench_counters.h"
#include "plugin_scene.h"
#include "qx_thickness.h"
#include "same_work_rule.h"
#include "thickness/thickness_store.h"

namespace vorn_bench {
namespace {

/// What one walk makes, sized once for the largest selection so that a repeated walk allocates
/// nothing, as the range mesh reuses its lists and colour data.
struct RangeWalk {
    std::vector<int> list;                ///< selected element indices, in selection order
    std::vector<unsigned char> selected;  ///< per element
    std::vector<int> entry_point;         ///< per node face entry: its point, or -1
    std::vector<double> points;           ///< 3 coordinates per point
    std::vector<int> cells;               ///< 3 point ids per selected element
    std::vector<double> values;           ///< 3 values per selected element
    int count = 0;
    int point_count = 0;

    explicit RangeWalk(QX_THICKNESS_data_s const& record) {
        auto const elements = static_cast<std::size_t>(record.element_count);
        std::size_t const entries = record.store->entries.size();
        list.resize(elements + 1);
        selected.resize(elements);
        entry_point.resize(entries);
        points.resize(3 * entries);
        cells.resize(3 * elements);
        values.resize(3 * elements);
    }
};

inline void Prefetch(void const* address) {
    _mm_prefetch(static_cast<char const*>(address), _MM_HINT_T0);
}

// How far ahead in the list the walk asks for the memory of an element (24 places), of its nodes'
// entry index (16) and of their entries, results and positions (8): each stage reads what the one
// before brought in.
constexpr int kElementAhead = 24;
constexpr int kIndexAhead = 16;
constexpr int kEntryAhead = 8;

// Without a branch on the outcome: which elements are in range is as good as random, and a
// branch would mispredict on every other one.
bool InRange(QX_ELEMENT_s const& element, double lower, double upper, double range_min,
             double range_max) {
    QX_THICKNESS_RESULT_s const* result = element.result;
    if (result == nullptr) return false;
    double const t = result->thickness;
    return (result->id != -1) & (lower <= t) & (t <= upper) & (range_min <= t) & (t <= range_max);
}

// Range by range, face by face, each face's elements in its order; an element once only. The
// list has room for one more than all elements, for the slot written but not taken.
void Select(QX_THICKNESS_data_s* record, RangeQuery const& query, RangeWalk& walk) {
    std::fill(walk.selected.begin(), walk.selected.end(), static_cast<unsigned char>(0));
    std::size_t count = 0;
    for (int r = RangeQuery::kRanges - RangeQuery::kStart; r < RangeQuery::kRanges; ++r) {
        for (unsigned int face_tag : query.faces) {
            QX_FACE_MESH_INFO_s* info = nullptr;
            if (!QX_find_key(record->face_map, &face_tag, &info)) continue;
            for (int i = 0; i < info->elem_count; ++i) {
                int const k = info->elems[i];
                unsigned char& selected = walk.selected[static_cast<std::size_t>(k)];
                bool const take = (selected == 0) & InRange(record->elements[k], RangeQuery::kLower,
                                                            RangeQuery::kUpper, query.range_min[r],
                                                            query.range_max[r]);
                walk.list[count] = k;
                count += take ? 1 : 0;
                selected = static_cast<unsigned char>(selected | (take ? 1 : 0));
            }
        }
    }
    walk.count = static_cast<int>(count);
}

// One pass over the list: each element's three entries found once, a point made for an entry
// the first time it is used, the element's point ids and values written at its position.
// Returns false when a node has no entry for the element's face. With `kPrefetch` the walk asks
// for the memory of the elements ahead of it (the list is known in full), which the hardware
// cannot guess: the list's elements are sparse and their entries found through an index.
template <bool kPrefetch>
bool Build(QX_THICKNESS_data_s* record, RangeWalk& walk) {
    SignRule const rule = SignRule::Of(*record);
    QX_NODE_FACE_ENTRY_s const* const first_entry = record->store->entries.data();
    std::fill(walk.entry_point.begin(), walk.entry_point.end(), -1);
    int points = 0;
    for (int i = 0; i < walk.count; ++i) {
        // Written out in the loop: GCC 12 takes a function that does nothing but prefetch for
        // one without effect and drops its calls.
        if (kPrefetch) {
            QX_THICKNESS_store_s const& store = *record->store;
            int const* list = walk.list.data();
            if (i + kElementAhead < walk.count)
                Prefetch(&record->elements[list[i + kElementAhead]]);
            if (i + kIndexAhead < walk.count) {
                for (int node : record->elements[list[i + kIndexAhead]].nodes)
                    Prefetch(&store.node_first[static_cast<std::size_t>(node)]);
            }
            if (i + kEntryAhead < walk.count) {
                for (int node : record->elements[list[i + kEntryAhead]].nodes) {
                    auto const at =
                        static_cast<std::size_t>(store.node_first[static_cast<std::size_t>(node)]);
                    Prefetch(&store.entries[at]);
                    Prefetch(&store.entry_results[at]);
                    Prefetch(&record->node_points[node]);
                }
            }
        }
        QX_ELEMENT_s const& element = record->elements[walk.list[static_cast<std::size_t>(i)]];
        QX_NODE_FACE_ENTRY_s const* entries[3];
        bool marked = false;
        std::size_t const slot = 3 * static_cast<std::size_t>(i);
        for (int j = 0; j < 3; ++j) {
            int const node = element.nodes[j];
            QX_NODE_FACE_ENTRY_s const* entry =
                vorn_sandbox::FindEntry(record, node, element.face_tag);
            if (entry == nullptr) return false;
            entries[j] = entry;
            marked = marked || EntryMarks(rule, entry);
            int& point = walk.entry_point[static_cast<std::size_t>(entry - first_entry)];
            if (point < 0) {
                point = points++;
                std::copy(record->node_points[node].xyz, record->node_points[node].xyz + 3,
                          &walk.points[3 * static_cast<std::size_t>(point)]);
            }
            walk.cells[slot + static_cast<std::size_t>(j)] = point;
        }
        for (int j = 0; j < 3; ++j) {
            walk.values[slot + static_cast<std::size_t>(j)] =
                NodeValue<ValueVariant::Range>(rule, *entries[j], element, marked);
        }
    }
    walk.point_count = points;
    return true;
}

// The walk must select what the range mesh selects, in its order, and hold every selected
// triangle's node positions and thicknesses.
std::string CheckWalk(RangeWalk const& walk, StructuredPart const& part,
                      std::vector<int> const& range_mesh_list) {
    if (std::vector<int>(walk.list.begin(), walk.list.begin() + walk.count) != range_mesh_list) {
        return "the walk's list differs from the range mesh's";
    }
    std::vector<unsigned char> entry_used(static_cast<std::size_t>(part.Entries()), 0);
    int entries = 0;
    for (int i = 0; i < walk.count; ++i) {
        auto const t = static_cast<std::size_t>(walk.list[static_cast<std::size_t>(i)]);
        for (std::size_t j = 0; j < 3; ++j) {
            std::size_t const slot = 3 * static_cast<std::size_t>(i) + j;
            auto const point = static_cast<std::size_t>(walk.cells[slot]);
            double const* xyz = &part.xyz[3 * static_cast<std::size_t>(part.tri_nodes[3 * t + j])];
            if (!std::equal(xyz, xyz + 3, &walk.points[3 * point]) ||
                walk.values[slot] != part.tri_values[3 * t + j]) {
                return "element " + std::to_string(t) + " node " + std::to_string(j) + " is wrong";
            }
            auto const entry = static_cast<std::size_t>(part.tri_entries[3 * t + j]);
            if (entry_used[entry] == 0) ++entries;
            entry_used[entry] = 1;
        }
    }
    if (walk.point_count != entries) return "not one point per entry used";
    return {};
}

template <bool kPrefetch>
void RunRangeWalk(benchmark::State& state) {
    Scene& scene = Scene::For(static_cast<int>(state.range(0)));
    QX_THICKNESS_data_s* record = scene.FreshRecord();
    RangeQuery query(scene.Tags());
    query.Run(record);
    std::vector<int> const range_mesh_list(record->range_elements,
                                           record->range_elements + record->range_count);
    RangeWalk walk(*record);
    Select(record, query, walk);
    std::string error = Build<kPrefetch>(record, walk)
                            ? CheckWalk(walk, scene.Part(), range_mesh_list)
                            : "a node has no entry for its element's face";
    if (error.empty() && walk.count != TrianglesInRanges(scene.Part())) {
        error = "the walk selected " + std::to_string(walk.count) + " triangles";
    }
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }

    // The selection's share is reported on its own.
    TriangleTimer timer(state, scene.Triangles());
    TriangleTimer select_timer(state, scene.Triangles(), "select_ns_per_tri");
    for (auto _ : state) {
        timer.Time([&] {
            select_timer.Time([&] { Select(record, query, walk); });
            benchmark::DoNotOptimize(Build<kPrefetch>(record, walk));
            benchmark::ClobberMemory();
        });
    }
    timer.Report();
    select_timer.Report();
}

// The limit: the walk with the memory of the elements ahead asked for.
void BM_BaselineRangeWalk(benchmark::State& state) {
    RunRangeWalk<true>(state);
}
BENCHMARK(BM_BaselineRangeWalk)->Apply(PartSizes);

// The same walk as a plain loop, which waits for most of what it reads at a million triangles.
void BM_BaselineRangeWalkPlain(benchmark::State& state) {
    RunRangeWalk<false>(state);
}
BENCHMARK(BM_BaselineRangeWalkPlain)->Apply(PartSizes);

}  // namespace
}  // namespace vorn_bench
