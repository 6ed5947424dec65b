// The whole analyse command and each of its phases beside the plain work it stands for: the
// binary STL read against a plain read and hash join, the read-back of the display state against
// a plain loop of the same lookups, the node merge against a plain hash map, the writers against
// the plainest code that makes bytes like theirs (std::to_chars into one buffer, one zlib call,
// one fwrite), the files one by one against side by side, and the command itself on a closed
// tube as scripts/tube-stl.py makes it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "analyse/analyse_run.h"
#include "analysis/part_reader.h"
#include "host/sandbox_host.h"
#include "plot/display_snapshot.h"
#include "plot/plot_model.h"
#include "plot/side_by_side.h"
#include "plot/writers/plot_writers.h"
#include "plugin_scene.h"
#include "thickness/thickness_stand_in.h"

#if defined(VORN_BENCH_ZLIB)
#include <zlib.h>
#endif

namespace {

// Times the analyse command and its phases, each beside a hand-written loop doing comparable work
// on the same input. Two inputs feed the benchmarks: an STL tube written to the run's temporary
// folder for the command and the readers, and an in-memory plot model of two grids for the merge
// and the writers. Both are made once per size, before the timed loop starts, and kept for later
// benchmarks. The read-back pair works on the plug-in scene's face meshes instead. Benchmarks that
// change the plot layer's global thread count put it back to 0 when they end.
constexpr double kPi = 3.14159265358979323846;

// A folder of this run's own under the temporary folder, removed when the program ends (the
// files of a million triangles take half a gigabyte).
struct RunFolder {
    // The random number in the name keeps two runs started at the same time from writing into, or
    // removing, each other's files.
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("vorn-cae-bench-" + std::to_string(std::random_device{}()));
    RunFolder() { std::filesystem::create_directories(path); }
    ~RunFolder() {
        // With an error code remove_all reports failure instead of throwing, which matters in a
        // destructor that runs while the program ends: a file that can't be removed is left behind
        // quietly.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// The folder is made on the first call, so a run whose filter picks no benchmark that needs files
// makes none. As a function's static it lives until normal program exit, and every caller shares
// it.
std::filesystem::path BenchFolder() {
    static RunFolder const folder;
    return folder.path;
}

// The closed tube of scripts/tube-stl.py: 40 mm across outside, a 3 mm wall, 100 mm long, with
// 4 S (R + 1) triangles for S segments and R rings.
std::string TubeStl(int triangles) {
    // Keyed by the asked triangle count, so the benchmarks that read the same size share one file
    // and only the first pays for writing it.
    static std::map<int, std::string> made;
    auto const known = made.find(triangles);
    if (known != made.end()) return known->second;
    // With S near the square root of a quarter of the triangles, S and R + 1 come out about equal.
    // 10000 gives 50 segments and 49 rings, exactly 4 x 50 x 50 triangles; 100000 gives 158 and
    // 157, which is 99856. The lower bounds of 8 segments and 1 ring keep a tiny request a closed
    // tube.
    int const segments =
        std::max(8, static_cast<int>(std::lround(std::sqrt(std::max(triangles, 32) / 4.0))));
    int const rings = std::max(1, static_cast<int>(std::lround(triangles / (4.0 * segments))) - 1);
    std::string const path =
        (BenchFolder() / ("tube-" + std::to_string(triangles) + ".stl")).string();
    // One table of directions for both radii and all rings, so that a corner shared by several
    // triangles gets bit for bit the same floats in each. Readers that join corners by exact
    // position depend on this.
    std::vector<float> cos(segments), sin(segments);
    for (int s = 0; s < segments; ++s) {
        cos[s] = static_cast<float>(std::cos(2.0 * kPi * s / segments));
        sin[s] = static_cast<float>(std::sin(2.0 * kPi * s / segments));
    }
    // A binary STL starts with 80 free bytes and a 32-bit triangle count. Blanks keep the header
    // from beginning with "solid", the word that opens a text STL.
    std::string bytes(80, ' ');
    // Must equal the number of emit calls below: four per segment in each ring, and four per
    // segment for the two end faces together. BM_PlainStlRead checks the file's length against it.
    std::uint32_t const count = 4u * segments * rings + 4u * segments;
    bytes.append(reinterpret_cast<char const*>(&count), 4);
    using P = std::array<float, 3>;
    auto point = [&](double radius, int s, double z) {
        // Segment S wraps to segment 0, so the last strip ends on the very points the first one
        // began with and the tube closes without a seam.
        s %= segments;
        return P{static_cast<float>(radius * cos[s]), static_cast<float>(radius * sin[s]),
                 static_cast<float>(z)};
    };
    auto emit = [&bytes](P const& a, P const& b, P const& c) {
        // A facet record is 50 bytes: the normal, three corners of 12 bytes each and a 2-byte
        // attribute. The normal is written as zero, so the corner order alone tells which side is
        // outside.
        float const record[12] = {0, 0, 0, a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]};
        bytes.append(reinterpret_cast<char const*>(record), sizeof record);
        bytes.append(2, '\0');
    };
    for (int r = 0; r < rings; ++r) {
        // The upper z of one ring and the lower z of the next come from the same expression, so
        // they are equal to the last bit. The first is exactly 0 and the last exactly 100, the
        // values the end faces use.
        double const z0 = 100.0 * r / rings, z1 = 100.0 * (r + 1) / rings;
        for (int s = 0; s < segments; ++s) {
            // The outer wall at radius 20 winds so that its normals point away from the axis. The
            // two triangles for the inner wall at 17 run the other way round, towards the axis, so
            // that all normals leave the material.
            emit(point(20, s, z0), point(20, s + 1, z0), point(20, s + 1, z1));
            emit(point(20, s, z0), point(20, s + 1, z1), point(20, s, z1));
            emit(point(17, s, z0), point(17, s + 1, z1), point(17, s + 1, z0));
            emit(point(17, s, z0), point(17, s, z1), point(17, s + 1, z1));
        }
    }
    for (int s = 0; s < segments; ++s) {
        // The end at z = 0 winds to face down and the end at z = 100 to face up. Both reuse the
        // walls' corner points, so no edge of the tube is left open.
        emit(point(17, s, 0), point(17, s + 1, 0), point(20, s + 1, 0));
        emit(point(17, s, 0), point(20, s + 1, 0), point(20, s, 0));
        emit(point(17, s, 100), point(20, s + 1, 100), point(17, s + 1, 100));
        emit(point(17, s, 100), point(20, s, 100), point(20, s + 1, 100));
    }
    // The stream is a temporary, closed at the end of this statement, so the file is written out
    // before its path is remembered and handed to a reader.
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    made[triangles] = path;
    return path;
}

// The phase table of the command's summary: "  read      1.234 s" lines under "phase", and the
// operations of a phase indented below it ("    read face meshes   0.297 s"), by their names.
std::map<std::string, double> PhaseTimes(std::string const& summary) {
    // Phases and their indented operations land in one flat map. An operation's time is already
    // part of its phase's, so adding up the whole map would count it twice; callers pick entries
    // by name.
    std::map<std::string, double> phases;
    std::istringstream lines(summary);
    bool in_table = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("phase ", 0) == 0) {
            in_table = true;
            continue;
        }
        // Lines before the heading are passed over, and the first blank line after it ends the
        // table, so times printed elsewhere in the summary are not picked up.
        if (!in_table) continue;
        if (line.empty()) break;
        // Searched from the end because a name may hold the same two characters, as "colour plot
        // set-up" does. This position and the ones derived from it only decide whether the line
        // looks like a row with a time; name and number are cut out further down.
        std::size_t const unit = line.rfind(" s");
        std::size_t const number = line.rfind(' ', unit == std::string::npos ? 0 : unit - 1);
        if (unit == std::string::npos || number == std::string::npos) continue;
        std::size_t const first = line.find_first_not_of(' ');
        std::size_t last = line.find_last_not_of(' ', number);
        if (first == std::string::npos || last == std::string::npos || last < first) continue;
        // A note may follow the time ("rays  0.3 s  12575000 rays, ..."): the name ends at the
        // first run of two blanks.
        std::size_t const name_end = line.find("  ", first);
        // For "  read      1.234 s" the name runs from column 2 to the first double blank at 6,
        // and the number starts at 12. A single blank inside a name, as in "range mesh", does not
        // end it.
        std::string const name = line.substr(first, name_end - first);
        std::size_t const time_at = line.find_first_not_of(' ', name_end);
        // atof stops at the blank before the unit, so neither the "s" nor a note after it disturbs
        // the number. A name that occurs twice keeps the later time.
        phases[name] = std::atof(line.c_str() + time_at);
    }
    return phases;
}

// Runs the command in this process and takes its phase times from the summary text it prints. The
// counters therefore depend on the names in that summary: a renamed phase reads as zero rather
// than failing.
void BM_AnalyseCommand(benchmark::State& state) {
    int const triangles = static_cast<int>(state.range(0));
    int const threads = static_cast<int>(state.range(1));
    vorn_analyse::AnalyseOptions options;
    // The tube is written here, ahead of the timed loop, so making the input is not part of the
    // command's time.
    options.parts = {TubeStl(triangles)};
    options.thickness.method = vorn_analysis::ThicknessMethod::Cone;
    options.thickness.threads = threads;
    options.plot.out_dir = (BenchFolder() / ("out-" + std::to_string(triangles))).string();
    options.plot.plugin_path = VORN_CAE_PLUGIN_PATH;
    // The thread count is given twice: the option above for the thickness rays, and this
    // process-wide setting for the plot layer.
    vorn_plot::SetPlotThreads(threads);
    std::map<std::string, double> sums;
    double wall = 0;
    for (auto _ : state) {
        std::ostringstream out, errors;
        auto const start = std::chrono::steady_clock::now();
        int const status = vorn_analyse::RunAnalyse(options, out, errors);
        // The benchmark's own clock covers only the call, so reading the summary afterwards stays
        // out of the shares and ratios below.
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (status != 0) {
            state.SkipWithError(("analyse failed: " + errors.str()).c_str());
            break;
        }
        for (auto const& [name, seconds] : PhaseTimes(out.str()))
            sums[name] += seconds;
    }
    vorn_plot::SetPlotThreads(0);
    double const n = static_cast<double>(state.iterations());
    // With no finished iteration or no measured time the divisions below have no meaning, so no
    // counters are set.
    if (n == 0 || wall <= 0) return;
    // One second of wall time for a million triangles gives 1000 ns. The shares need no division
    // by the iterations, because the phase sums and the wall time both run over all of them.
    state.counters["ns_per_tri"] = 1e9 * wall / n / triangles;
    for (char const* phase : {"read", "faces", "scene", "rays", "record", "plug-in", "files"})
        state.counters[std::string("share_") + phase] = sums[phase] / wall;
    // The plug-in's operations against the reading back of what the host shows after them.
    double const operations = sums["colour plot set-up"] + sums["range mesh"] + sums["filler mesh"];
    // Above 1, reading the display state back costs more than the plug-in's three operations that
    // made it.
    double const read_back = sums["read face meshes"] + sums["read range and filler"];
    if (operations > 0) state.counters["readback_x_operations"] = read_back / operations;
    double const scene_rays = sums["scene"] + sums["rays"];
    if (scene_rays > 0) {
        // How many times as long the whole command takes as building the ray scene and casting the
        // rays: 2 s in all with 1 s of scene and rays gives 2.
        state.counters["x_scene_rays"] = wall / scene_rays;
        state.counters["files_x_scene_rays"] = sums["files"] / scene_rays;
    }
}

void CommandSizes(benchmark::internal::Benchmark* benchmark) {
    // Asked while the benchmarks are registered, before main runs. Where it gives 1, the second
    // thread count would repeat the first run and is left out.
    int const all = vorn_plot::PlotThreads();
    for (int triangles : {10000, 100000, 1000000}) {
        benchmark->Args({triangles, 1});
        if (all > 1) benchmark->Args({triangles, all});
    }
    // Real time, because work done on other threads does not show in the main thread's CPU time. A
    // single iteration, as one run of the command at the largest size is already long.
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(1);
}
BENCHMARK(BM_AnalyseCommand)->Apply(CommandSizes);

void Sizes(benchmark::internal::Benchmark* benchmark) {
    for (int triangles : {10000, 100000, 1000000})
        benchmark->Arg(triangles);
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}

void PerTriangle(benchmark::State& state, int triangles) {
    // The rate flag multiplies the value by the iterations and divides by the run's time; the
    // invert flag turns the result over into time per triangle. Ten iterations over a million
    // triangles in 2 s give 0.01 / 2 = 0.005, inverted 200 ns. Call it after the loop, with the
    // triangles of one iteration.
    state.counters["ns_per_tri"] =
        benchmark::Counter(1e-9 * triangles, benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
}

// Reading: the part reader on the tube's file against a plain read of the same file joining its
// corners with one hash table.
void BM_ReadPart(benchmark::State& state) {
    int const triangles = static_cast<int>(state.range(0));
    std::string const path = TubeStl(triangles);
    std::size_t nodes = 0;
    for (auto _ : state) {
        vorn_analysis::ReadOutcome const read = vorn_analysis::ReadPart(path, 1.0, {});
        if (!read.ok) {
            state.SkipWithError(read.error.c_str());
            break;
        }
        nodes = read.mesh.nodes.size();
        benchmark::DoNotOptimize(read.mesh.triangles.data());
    }
    // The node count of the last read, reported by BM_PlainStlRead too, so the two results can be
    // checked for joining the same corners.
    state.counters["nodes"] = static_cast<double>(nodes);
    PerTriangle(state, triangles);
}
BENCHMARK(BM_ReadPart)->Apply(Sizes);

// A corner position as the file holds it, in three floats. Corners are joined by exact equality,
// without any tolerance.
struct FloatKey {
    std::array<float, 3> p;
    bool operator==(FloatKey const& o) const { return p == o.p; }
};
struct FloatKeyHash {
    std::size_t operator()(FloatKey const& k) const {
        // The key's 12 bytes fill one word and half of the next. The other half must start as
        // zero, or equal keys could hash differently.
        std::uint64_t words[2] = {0, 0};
        std::memcpy(words, k.p.data(), 12);
        std::uint64_t h = (words[0] ^ (words[1] * 0x9E3779B97F4A7C15ULL)) * 0xFF51AFD7ED558CCDULL;
        // A product's low bits depend only on the low bits of its factors, so the high bits are
        // folded down for tables that pick a bucket from the low ones.
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

void BM_PlainStlRead(benchmark::State& state) {
    int const triangles = static_cast<int>(state.range(0));
    std::string const path = TubeStl(triangles);
    std::size_t nodes = 0;
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        std::vector<char> bytes(std::filesystem::file_size(path));
        std::size_t const got = std::fread(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        std::uint32_t count = 0;
        std::memcpy(&count, bytes.data() + 80, 4);
        // The file must be exactly header, count and 50 bytes per triangle: 500084 bytes for
        // 10000. The 64-bit factor keeps a large count from overflowing the product.
        if (got != bytes.size() || 84 + 50ull * count != got) {
            state.SkipWithError("short read");
            break;
        }
        std::unordered_map<FloatKey, int, FloatKeyHash> node_at;
        // A closed surface has about half as many nodes as triangles, so room for one entry per
        // triangle means the table never grows while it is filled.
        node_at.reserve(count);
        std::vector<std::array<double, 3>> positions;
        std::vector<std::array<int, 3>> corners(count);
        for (std::uint32_t t = 0; t < count; ++t) {
            for (int k = 0; k < 3; ++k) {
                FloatKey key;
                // Past the 84 bytes ahead of the records, t whole records and this record's
                // normal: corner 2 of triangle 1 is at 84 + 50 + 12 + 24 = 170. Copied rather than
                // cast, since a 50-byte record leaves the floats unaligned.
                std::memcpy(key.p.data(), bytes.data() + 84 + 50ull * t + 12 + 12 * k, 12);
                // The number offered is the one a new node would get. If the position is known
                // already, emplace leaves the stored number alone and returns it, so one lookup
                // serves both cases.
                auto const [found, added] =
                    node_at.emplace(key, static_cast<int>(positions.size()));
                // Adding 0.0 widens the float to double and turns a negative zero into a positive
                // one.
                if (added) positions.push_back({key.p[0] + 0.0, key.p[1] + 0.0, key.p[2] + 0.0});
                corners[t][k] = found->second;
            }
        }
        nodes = positions.size();
        benchmark::DoNotOptimize(corners.data());
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    PerTriangle(state, triangles);
}
BENCHMARK(BM_PlainStlRead)->Apply(Sizes);

// A scene as the plug-in shows a part of about `triangles` triangles: two wavy grids meeting
// along an edge, a range mesh of every third triangle of the first and a filler quadrilateral.
vorn_plot::DisplayMesh Grid(unsigned int tag, int n, double z) {
    vorn_plot::DisplayMesh mesh;
    mesh.name = "face " + std::to_string(tag);
    mesh.mesh_tag = 100 + tag;
    mesh.face_tag = tag;
    mesh.decor_tag = 200 + tag;
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            // Odd tags spread towards positive y and even ones towards negative y, so the two
            // grids lie on opposite sides of y = 0.
            double const y = tag % 2 == 0 ? -double(j) : double(j);
            mesh.points.push_back({0.1 * i, 0.1 * y, z + 0.3 * std::sin(0.02 * i) * j / n});
            // Taken after the point is added, so labels count from 1 while corner indices count
            // from 0.
            mesh.point_labels.push_back(static_cast<int>(mesh.points.size()));
        }
    }
    // Points lie row by row with n + 1 in each: for n = 50, point (2, 1) is at index 53.
    auto at = [n](int i, int j) { return j * (n + 1) + i; };
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            for (int half = 0; half < 2; ++half) {
                vorn_plot::DisplayElement e;
                e.label = static_cast<int>(mesh.elements.size()) + 1;
                // Mesh tag and label share one number: element 1 of mesh 101 is 1010000001. Tags
                // stay distinct while labels are below ten million, and the largest grid here has
                // 500000 elements.
                e.tag = mesh.mesh_tag * 10000000u + static_cast<unsigned int>(e.label);
                e.face_tag = tag;
                e.node_count = 3;
                // Both halves of a cell share the diagonal from (i, j) to (i + 1, j + 1) and turn
                // the same way round. The fourth corner is unused, as the node count is 3.
                e.corners = half == 0
                                ? std::array<int, 4>{at(i, j), at(i + 1, j), at(i + 1, j + 1), 0}
                                : std::array<int, 4>{at(i, j), at(i + 1, j + 1), at(i, j + 1), 0};
                for (int k = 0; k < 3; ++k) {
                    auto const& p = mesh.points[static_cast<std::size_t>(e.corners[k])];
                    // The value depends on the position alone, so elements that meet at a node
                    // agree on it. BM_PlainVtu relies on this when it keeps one value per node.
                    e.values[k] = 1.0 + 0.5 * p[0] / n + 0.3 * std::fabs(p[1]) / n;
                }
                mesh.elements.push_back(e);
            }
        }
    }
    return mesh;
}

vorn_plot::PlotModel const& ModelOf(int triangles) {
    static std::map<int, std::unique_ptr<vorn_plot::PlotModel>> made;
    // A map's entries don't move when others are added, and the model sits behind its own pointer,
    // so references handed out earlier stay valid when another size is made.
    auto& model = made[triangles];
    if (model) return *model;
    // Two grids of 2 n x n triangles make 4 n x n: 10000 gives n = 50 and exactly 10000 triangles,
    // 100000 gives n = 158 and 99856.
    int const n = std::max(2, static_cast<int>(std::lround(std::sqrt(triangles / 4.0))));
    vorn_plot::PlotScene scene;
    scene.faces = {{1, "floor"}, {2, "wall"}};
    scene.face_meshes = {Grid(1, n, 0.0), Grid(2, n, 0.5)};
    // The range mesh starts as a copy of the first face and keeps all its points, so the corner
    // indices of the elements chosen below still fit. Role, name and mesh tag must be replaced, or
    // it would pass for the face itself.
    scene.range = scene.face_meshes[0];
    scene.range.role = vorn_plot::MeshRole::Range;
    scene.range.name = "range mesh";
    scene.range.mesh_tag = 300;
    scene.range.elements.clear();
    for (std::size_t e = 0; e < scene.face_meshes[0].elements.size(); e += 3) {
        scene.range.elements.push_back(scene.face_meshes[0].elements[e]);
        // Kept in step with the range mesh's elements: entry i is the tag of the face element that
        // range element i was copied from.
        scene.range_face_elements.push_back(scene.face_meshes[0].elements[e].tag);
    }
    scene.legend = vorn_plot::MakeLegend(1.0, 1.8);
    model = vorn_plot::MakePlotModel(std::move(scene));
    return *model;
}

void BM_MergeNodes(benchmark::State& state) {
    int const triangles = static_cast<int>(state.range(0));
    vorn_plot::PlotScene const& scene = ModelOf(triangles).scene;
    for (auto _ : state) {
        vorn_plot::PlotGeometry const geometry = vorn_plot::MakePlotGeometry(scene);
        benchmark::DoNotOptimize(geometry.nodes.data());
    }
    PerTriangle(state, triangles);
}
BENCHMARK(BM_MergeNodes)->Apply(Sizes);

// The merge's essential work: every element node's position into one reserved hash map, the
// element's node indices kept.
void BM_PlainMerge(benchmark::State& state) {
    int const triangles = static_cast<int>(state.range(0));
    vorn_plot::PlotScene const& scene = ModelOf(triangles).scene;
    for (auto _ : state) {
        std::unordered_map<vorn_plot::Point3, std::size_t, vorn_plot::PositionHash> node_at;
        std::size_t points = 0;
        for (auto const& mesh : scene.face_meshes)
            points += mesh.points.size();
        // The sum of all meshes' points is the most the merge can produce, so the table is not
        // rehashed on the way.
        node_at.reserve(points);
        std::vector<vorn_plot::Point3> nodes;
        std::vector<std::array<std::size_t, 3>> elements;
        for (auto const& mesh : scene.face_meshes) {
            for (auto const& e : mesh.elements) {
                std::array<std::size_t, 3> in{};
                for (int j = 0; j < 3; ++j) {
                    auto const& p = mesh.points[static_cast<std::size_t>(e.corners[j])];
                    // Nodes are numbered in the order in which elements first use them, so a point
                    // that no element touches gets no number.
                    auto const [found, added] = node_at.emplace(p, nodes.size());
                    if (added) nodes.push_back(p);
                    in[j] = found->second;
                }
                elements.push_back(in);
            }
        }
        benchmark::DoNotOptimize(elements.data());
    }
    PerTriangle(state, triangles);
}
BENCHMARK(BM_PlainMerge)->Apply(Sizes);

// The read-back of the display state: the face meshes the plug-in's set-up leaves in the host
// (the benchmark part of the plug-in benchmarks), read as the plot layer reads them, against a
// plain loop making the same lookups through the same accessors into std::unordered_map.
std::vector<unsigned int> FaceMeshTags(int triangles) {
    vorn_bench::Scene& scene = vorn_bench::Scene::For(triangles);
    QX_THICKNESS_data_s* record = scene.SetUpRecord();
    std::vector<unsigned int> tags;
    // Faces the record knows no mesh for are left out, so both read-back benchmarks go through the
    // same list of existing meshes.
    for (unsigned int face : scene.Tags().faces)
        if (QX_FACE_MESH_INFO_s const* info = vorn_sandbox::FaceInfo(record, face))
            tags.push_back(info->mesh_tag);
    return tags;
}

void BM_ReadBack(benchmark::State& state) {
    int const triangles = static_cast<int>(state.range(0));
    std::vector<unsigned int> const tags = FaceMeshTags(triangles);
    std::size_t elements = 0;
    for (auto _ : state) {
        // Set back in each iteration, so the counter gives the elements of one pass rather than a
        // sum over all.
        elements = 0;
        for (unsigned int tag : tags) {
            vorn_plot::DisplayMesh mesh;
            vorn_plot::ReadDisplayMesh(tag, vorn_plot::MeshRole::Face, "face", 0, mesh);
            elements += mesh.elements.size();
            benchmark::DoNotOptimize(mesh.points.data());
        }
    }
    state.counters["elements"] = static_cast<double>(elements);
    PerTriangle(state, triangles);
}
BENCHMARK(BM_ReadBack)->Apply(Sizes);

void BM_PlainReadBack(benchmark::State& state) {
    int const triangles = static_cast<int>(state.range(0));
    std::vector<unsigned int> const tags = FaceMeshTags(triangles);
    std::size_t elements = 0;
    for (auto _ : state) {
        elements = 0;
        for (unsigned int tag : tags) {
            vorn_sandbox::MeshRead mesh;
            vorn_sandbox::DecorRead decor;
            if (!vorn_sandbox::ReadMesh(tag, mesh)) continue;
            vorn_sandbox::ReadDecoration(mesh.decor, decor);
            std::unordered_map<unsigned int, std::size_t> entry_of;
            entry_of.reserve(decor.slots.size);
            // Finds an element's values by its tag, so the decoration need not list elements in
            // the mesh's order.
            for (std::size_t e = 0; e < decor.slots.size; ++e)
                entry_of.emplace(decor.slots[e].elem, e);
            std::unordered_map<unsigned int, int> point_of;
            // About half as many points as elements is what a large triangle mesh has; more would
            // only make the table grow.
            point_of.reserve(mesh.elements.size / 2);
            std::vector<vorn_plot::Point3> points;
            std::vector<std::array<int, 4>> corners;
            std::vector<std::array<double, 4>> values;
            corners.reserve(mesh.elements.size);
            values.reserve(mesh.elements.size);
            for (unsigned int element_tag : mesh.elements) {
                vorn_sandbox::ElementRead element;
                if (!vorn_sandbox::ReadElement(element_tag, element)) continue;
                auto const entry = entry_of.find(element_tag);
                std::array<int, 4> in{};
                std::array<double, 4> at{};
                // The arrays hold four nodes, so any further ones of an element are ignored.
                for (std::size_t j = 0; j < element.nodes.size && j < 4; ++j) {
                    auto const [found, added] =
                        point_of.emplace(element.nodes[j], static_cast<int>(points.size()));
                    // A node's position is read when an element first names it; later elements
                    // take the index from the map.
                    if (added) {
                        vorn_sandbox::NodeRead node;
                        vorn_sandbox::ReadNode(element.nodes[j], node);
                        points.push_back({node.xyz[0], node.xyz[1], node.xyz[2]});
                    }
                    in[j] = found->second;
                    vorn_sandbox::DecorSlot const* slot =
                        entry != entry_of.end() ? &decor.slots[entry->second] : nullptr;
                    // A slot names its first value and how many follow. An element without a slot,
                    // or a node beyond its values, keeps 0.
                    if (slot != nullptr && j < static_cast<std::size_t>(slot->count))
                        at[j] = decor.values[slot->first + j];
                }
                // Added together, after the skip for unreadable elements, so corners and values
                // stay parallel.
                corners.push_back(in);
                values.push_back(at);
            }
            elements += corners.size();
            benchmark::DoNotOptimize(points.data());
            benchmark::DoNotOptimize(values.data());
        }
    }
    state.counters["elements"] = static_cast<double>(elements);
    PerTriangle(state, triangles);
}
BENCHMARK(BM_PlainReadBack)->Apply(Sizes);

// A plane across x through the middle of the model's faces, for the section picture.
vorn_plot::PlotSection MiddleSection(vorn_plot::PlotModel const& model) {
    // Starting from opposite infinities lets the first point set both ends. At 10000 triangles x
    // runs from 0 to 5, which puts the plane at 2.5.
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (auto const& mesh : model.scene.face_meshes) {
        for (auto const& p : mesh.points) {
            low = std::min(low, p[0]);
            high = std::max(high, p[0]);
        }
    }
    return vorn_plot::PlotSection{true, 0, (low + high) / 2};
}

// One writer of the table (the second argument its place there) into a fresh temporary file.
void BM_Writer(benchmark::State& state) {
    int const triangles = static_cast<int>(state.range(0));
    auto const& writers = vorn_plot::PlotWriters();
    vorn_plot::PlotWriter const& writer = writers[static_cast<std::size_t>(state.range(1))];
    state.SetLabel(writer.file);
    if (writer.picture && !vorn_plot::PicturesAvailable()) {
        state.SkipWithError("this build draws no pictures");
        return;
    }
    vorn_plot::PlotModel const& model = ModelOf(triangles);
    vorn_plot::PlotText text;
    // A writer that draws only the section gets a plane to cut with; the others run with the
    // default text.
    if (writer.section_only) text.section = MiddleSection(model);
    std::string const folder = (BenchFolder() / "writers").string();
    std::filesystem::create_directories(folder);
    for (auto _ : state) {
        std::string error;
        if (!vorn_plot::WritePlotFile(writer, model, text, folder, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    std::error_code ignored;
    // The size of the file the last iteration left. The error code form does not throw if a failed
    // write left no file.
    state.counters["bytes_per_tri"] =
        double(std::filesystem::file_size(std::filesystem::path(folder) / writer.file, ignored)) /
        triangles;
    PerTriangle(state, triangles);
}
// Every size with every place in the writers' table. The table's length is read at registration,
// before main, so a new writer is measured without a change here.
BENCHMARK(BM_Writer)
    ->ArgsProduct(
        {{10000, 100000, 1000000},
         benchmark::CreateDenseRange(0, static_cast<int>(vorn_plot::PlotWriters().size()) - 1, 1)})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The plainest code making rows like thickness.csv's: face, element, node, x, y, z, value with
// std::to_chars into one buffer, written with one fwrite.
void BM_PlainCsv(benchmark::State& state) {
    int const triangles = static_cast<int>(state.range(0));
    vorn_plot::PlotModel const& model = ModelOf(triangles);
    std::string const path = (BenchFolder() / "plain.csv").string();
    for (auto _ : state) {
        std::string buffer;
        // to_chars writes into fixed room and cannot grow it, so the buffer is sized first, at 96
        // bytes a row and three rows a triangle: 2884096 bytes for 10000. Sizing it is inside the
        // timed loop, as is writing the file.
        buffer.resize(static_cast<std::size_t>(triangles) * 3 * 96 + 4096);
        char* at = buffer.data();
        char* const end = buffer.data() + buffer.size();
        // The geometry lists the face elements first, so stopping at their count leaves the range
        // elements out of the rows.
        for (std::size_t i = 0; i < model.geometry.face_elements; ++i) {
            auto const& e = model.geometry.elements[i];
            for (int j = 0; j < e.element->node_count; ++j) {
                auto const& p = e.mesh->points[static_cast<std::size_t>(e.element->corners[j])];
                at = std::to_chars(at, end, e.element->face_tag).ptr;
                *at++ = ',';
                at = std::to_chars(at, end, e.element->label).ptr;
                *at++ = ',';
                at = std::to_chars(
                         at, end,
                         e.mesh->point_labels[static_cast<std::size_t>(e.element->corners[j])])
                         .ptr;
                for (double v : {p[0], p[1], p[2], e.element->values[j]}) {
                    *at++ = ',';
                    // Without a format or precision to_chars gives the shortest text that reads
                    // back as the same double. It returns the place after the last character and
                    // writes no terminator.
                    at = std::to_chars(at, end, v).ptr;
                }
                *at++ = '\n';
            }
        }
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(buffer.data(), 1, static_cast<std::size_t>(at - buffer.data()), file);
        std::fclose(file);
    }
    PerTriangle(state, triangles);
}
BENCHMARK(BM_PlainCsv)->Apply(Sizes);

// The plainest code making the bulk of thickness.msh: every node's number and position, every
// element's number and nodes, and one view of three values per element, with std::to_chars into
// one buffer, written with one fwrite.
void BM_PlainMsh(benchmark::State& state) {
    int const triangles = static_cast<int>(state.range(0));
    vorn_plot::PlotGeometry const& geometry = ModelOf(triangles).geometry;
    std::string const path = (BenchFolder() / "plain.msh").string();
    for (auto _ : state) {
        std::string buffer;
        buffer.resize(geometry.nodes.size() * 80 + geometry.elements.size() * 120 + 4096);
        char* at = buffer.data();
        char* const end = buffer.data() + buffer.size();
        for (std::size_t n = 0; n < geometry.nodes.size(); ++n) {
            // Numbers in the file count from 1, the geometry's indices from 0; the same 1 is added
            // to the element numbers and to the nodes they name.
            at = std::to_chars(at, end, n + 1).ptr;
            *at++ = '\n';
        }
        for (auto const& p : geometry.nodes) {
            for (int k = 0; k < 3; ++k) {
                at = std::to_chars(at, end, p[static_cast<std::size_t>(k)]).ptr;
                *at++ = k < 2 ? ' ' : '\n';
            }
        }
        for (std::size_t i = 0; i < geometry.elements.size(); ++i) {
            at = std::to_chars(at, end, i + 1).ptr;
            for (int j = 0; j < geometry.elements[i].element->node_count; ++j) {
                *at++ = ' ';
                at = std::to_chars(at, end, geometry.elements[i].nodes[j] + 1).ptr;
            }
            *at++ = '\n';
        }
        for (std::size_t i = 0; i < geometry.face_elements; ++i) {
            auto const& e = *geometry.elements[i].element;
            at = std::to_chars(at, end, i + 1).ptr;
            *at++ = ' ';
            at = std::to_chars(at, end, e.node_count).ptr;
            for (int j = 0; j < e.node_count; ++j) {
                *at++ = ' ';
                at = std::to_chars(at, end, e.values[j]).ptr;
            }
            *at++ = '\n';
        }
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(buffer.data(), 1, static_cast<std::size_t>(at - buffer.data()), file);
        std::fclose(file);
    }
    PerTriangle(state, triangles);
}
BENCHMARK(BM_PlainMsh)->Apply(Sizes);

void WriteWhole(std::string const& path, std::string const& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // A file that cannot be opened is passed over silently, and the benchmark then times the
    // building of the bytes alone.
    if (file == nullptr) return;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

template <class T>
void AppendArray(std::string& bytes, std::vector<T> const& values) {
    // Copies the values' memory as it lies, in the machine's own byte order, so T must be a plain
    // number type without pointers.
    bytes.append(reinterpret_cast<char const*>(values.data()), values.size() * sizeof(T));
}

#if defined(VORN_BENCH_ZLIB)
// The plainest code making thickness.vtu's bulk: its arrays gathered from the merged geometry (one
// point per node, each element's thickness at it, labels, tags, the cells) and compressed in one
// zlib call on one thread, written with one fwrite.
void BM_PlainVtu(benchmark::State& state) {
    int const triangles = static_cast<int>(state.range(0));
    vorn_plot::PlotGeometry const& geometry = ModelOf(triangles).geometry;
    std::string const path = (BenchFolder() / "plain.vtu").string();
    for (auto _ : state) {
        std::vector<double> points, thickness(geometry.nodes.size());
        std::vector<std::int32_t> node_label(geometry.node_labels.begin(),
                                             geometry.node_labels.end());
        std::vector<std::int32_t> element_label;
        std::vector<std::uint32_t> face_tag;
        std::vector<std::uint8_t> valid(geometry.nodes.size(), 1), types, role, in_range;
        std::vector<std::int64_t> connectivity, offsets;
        points.reserve(3 * geometry.nodes.size());
        for (auto const& p : geometry.nodes)
            points.insert(points.end(), p.begin(), p.end());
        for (auto const& e : geometry.elements) {
            for (int j = 0; j < e.element->node_count; ++j) {
                connectivity.push_back(static_cast<std::int64_t>(e.nodes[j]));
                // Each element writes its value over the last one at that node.
                thickness[e.nodes[j]] = e.element->values[j];
            }
            // An offset is where an element's nodes end in the connectivity, taken after they were
            // added: 3, 6, 9 for triangles.
            offsets.push_back(static_cast<std::int64_t>(connectivity.size()));
            // VTK's numbers for a quadrilateral and a triangle.
            types.push_back(e.element->node_count == 4 ? 9 : 5);
            element_label.push_back(e.element->label);
            face_tag.push_back(e.element->face_tag);
            role.push_back(static_cast<std::uint8_t>(e.mesh->role));
            in_range.push_back(e.in_range ? 1 : 0);
        }
        std::string raw;
        AppendArray(raw, thickness);
        AppendArray(raw, valid);
        AppendArray(raw, node_label);
        AppendArray(raw, element_label);
        AppendArray(raw, face_tag);
        AppendArray(raw, role);
        AppendArray(raw, in_range);
        AppendArray(raw, points);
        AppendArray(raw, connectivity);
        AppendArray(raw, offsets);
        AppendArray(raw, types);
        // The variable carries the buffer's size in and the compressed size out. compressBound
        // gives zlib's worst case, so the data fits in one call, and the string is cut to the real
        // length afterwards.
        uLongf room = compressBound(static_cast<uLong>(raw.size()));
        std::string compressed(room, '\0');
        compress2(reinterpret_cast<Bytef*>(&compressed[0]), &room,
                  reinterpret_cast<Bytef const*>(raw.data()), static_cast<uLong>(raw.size()),
                  Z_DEFAULT_COMPRESSION);
        compressed.resize(room);
        WriteWhole(path, compressed);
    }
    PerTriangle(state, triangles);
}
BENCHMARK(BM_PlainVtu)->Apply(Sizes);
#endif

// The plainest code making thickness.html's bulk: each mesh the page shows as float positions,
// triangle corners and a 16-bit code of each corner's value, in base64, after the page's
// template, written with one fwrite.
void BM_PlainHtml(benchmark::State& state) {
    int const triangles = static_cast<int>(state.range(0));
    vorn_plot::PlotScene const& scene = ModelOf(triangles).scene;
    // These pointers lead into the cached model's scene, which outlives the benchmark.
    std::vector<vorn_plot::DisplayMesh const*> meshes = vorn_plot::PartMeshes(scene);
    meshes.push_back(&scene.range);
    std::string const path = (BenchFolder() / "plain.html").string();
    static char const kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (auto _ : state) {
        std::string raw;
        for (vorn_plot::DisplayMesh const* mesh : meshes) {
            std::vector<float> positions;
            positions.reserve(3 * mesh->points.size());
            for (auto const& p : mesh->points)
                for (double c : p)
                    positions.push_back(static_cast<float>(c));
            std::vector<std::uint32_t> corners;
            std::vector<std::uint16_t> codes;
            for (auto const& e : mesh->elements) {
                for (int j = 0; j < 3; ++j) {
                    corners.push_back(static_cast<std::uint32_t>(e.corners[j]));
                    // The limit makes the largest code 65000, which still fits 16 bits; 1.5
                    // becomes 15000. Digits past the fourth decimal are cut off.
                    double const v = std::clamp(e.values[j], 0.0, 6.5);
                    codes.push_back(static_cast<std::uint16_t>(v * 10000.0));
                }
            }
            AppendArray(raw, positions);
            AppendArray(raw, corners);
            AppendArray(raw, codes);
        }
        std::string page(4096, ' ');
        // Four characters for each started group of three bytes, so the page is not moved while
        // the text is added.
        page.reserve(page.size() + (raw.size() + 2) / 3 * 4);
        std::size_t i = 0;
        // Three bytes become one 24-bit word and then four digits of 6 bits. A point adds 12 bytes
        // and a triangle 18, both multiples of 3, so this loop takes all of the data.
        for (; i + 3 <= raw.size(); i += 3) {
            auto const word =
                static_cast<std::uint32_t>(static_cast<unsigned char>(raw[i]) << 16 |
                                           static_cast<unsigned char>(raw[i + 1]) << 8 |
                                           static_cast<unsigned char>(raw[i + 2]));
            char const quad[4] = {kDigits[word >> 18], kDigits[(word >> 12) & 63],
                                  kDigits[(word >> 6) & 63], kDigits[word & 63]};
            page.append(quad, 4);
        }
        if (i < raw.size()) page.append("==");
        WriteWhole(path, page);
    }
    PerTriangle(state, triangles);
}
BENCHMARK(BM_PlainHtml)->Apply(Sizes);

// The pictures' plainest work: as many pixels filled as a picture draws at most (the whole
// 1600 x 1000 picture at three times its size in each direction, where the part's plot is only
// a part of it), averaged down three by three and written with one fwrite. No triangle is drawn:
// the pixels are the same whatever the part, whose size the argument gives only so that the
// figures sit beside BM_Writer's.
void BM_PlainPicture(benchmark::State& state) {
    constexpr std::size_t kWidth = 1600, kHeight = 1000, kScale = 3;
    std::string const path = (BenchFolder() / "plain.rgba").string();
    for (auto _ : state) {
        // 4800 x 3000 pixels of 4 bytes, about 58 MB, allocated and zeroed anew in each iteration.
        std::vector<std::uint32_t> big(kWidth * kScale * kHeight * kScale);
        for (std::size_t y = 0; y < kHeight * kScale; ++y)
            std::fill(big.begin() + static_cast<std::ptrdiff_t>(y * kWidth * kScale),
                      big.begin() + static_cast<std::ptrdiff_t>((y + 1) * kWidth * kScale),
                      0xFF000000u | static_cast<std::uint32_t>(y));
        std::string small(kWidth * kHeight * 4, '\0');
        for (std::size_t y = 0; y < kHeight; ++y) {
            for (std::size_t x = 0; x < kWidth; ++x) {
                for (int channel = 0; channel < 4; ++channel) {
                    unsigned sum = 0;
                    // Each channel is averaged on its own, since a sum over whole pixels would
                    // carry from one channel into the next. For the top row of the small picture
                    // the low channel sums rows 0, 1 and 2 three times, 9 in all, and gives 1.
                    for (std::size_t dy = 0; dy < kScale; ++dy)
                        for (std::size_t dx = 0; dx < kScale; ++dx)
                            sum += (big[(y * kScale + dy) * kWidth * kScale + x * kScale + dx] >>
                                    (8 * channel)) &
                                   0xFFu;
                    small[(y * kWidth + x) * 4 + static_cast<std::size_t>(channel)] =
                        static_cast<char>(sum / (kScale * kScale));
                }
            }
        }
        WriteWhole(path, small);
    }
}
BENCHMARK(BM_PlainPicture)->Apply(Sizes);

// The whole set of files one by one (1 thread) and side by side (all cores), every part of
// their work on as many threads.
void BM_Files(benchmark::State& state) {
    int const triangles = static_cast<int>(state.range(0));
    int const threads = static_cast<int>(state.range(1));
    vorn_plot::PlotModel const& model = ModelOf(triangles);
    std::string const folder = (BenchFolder() / "files").string();
    std::filesystem::create_directories(folder);
    // This sets how many threads one writer may use; the last argument of WritePlotFiles sets how
    // many files are written side by side.
    vorn_plot::SetPlotThreads(threads);
    for (auto _ : state) {
        // New lists for each iteration, so they don't grow from one round of files to the next.
        std::vector<std::string> written;
        std::vector<vorn_plot::OperationTime> times;
        std::string error;
        std::ostringstream progress;
        if (!vorn_plot::WritePlotFiles(vorn_plot::EveryWriter(), model, {}, folder, written, error,
                                       progress, times, threads)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    // Set back for the benchmarks that follow, which don't choose a thread count and would
    // otherwise run with this one's.
    vorn_plot::SetPlotThreads(0);
    PerTriangle(state, triangles);
}
void FileSizes(benchmark::internal::Benchmark* benchmark) {
    int const all = vorn_plot::PlotThreads();
    for (int triangles : {10000, 100000, 1000000}) {
        benchmark->Args({triangles, 1});
        if (all > 1) benchmark->Args({triangles, all});
    }
    // Unlike the command's sizes this fixes no iteration count, so Google Benchmark repeats the
    // set until the time is long enough to trust.
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_Files)->Apply(FileSizes);

}  // namespace
