// The analysis steps in order, and the record they fill.
#include "part_analysis.h"

#include "duplicate_triangles.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

namespace vorn_analysis {

// Takes the mesh through its clean-up in a fixed order: degenerate triangles, copies, edge table,
// shells, faces. Each later table is indexed by the triangles the earlier steps leave, so a step
// that removes triangles has to come before the tables that number them.
PartAnalysis PrepareFaces(PartMesh mesh, double feature_angle_deg, int threads) {
    PartAnalysis analysis;
    // A triangle such as (4, 4, 7) has half-edges 4-4, 4-7 and 7-4, and the last two would be
    // paired with each other as if two triangles met there. Such triangles therefore go before the
    // edge table is built.
    analysis.defects.degenerate_triangles = DropDegenerateTriangles(mesh);
    analysis.edges = BuildEdgeTable(mesh, threads);
    // Copies are left out before anything else looks at the edges.
    if (MayHaveDuplicates(mesh, analysis.edges)) {
        DuplicateCounts const duplicates = DropDuplicateTriangles(mesh);
        analysis.defects.duplicate_triangles = duplicates.duplicates;
        analysis.defects.internal_triangles = duplicates.shared_faces;
        if (duplicates.duplicates + duplicates.shared_faces > 0) {
            DropDegenerateTriangles(mesh);  // only takes out the nodes no triangle uses now
            // Half-edges are numbered 3 t + k, so the first table's numbers no longer match once
            // triangles are gone.
            analysis.edges = BuildEdgeTable(mesh, threads);
        }
    }
    analysis.mesh = std::move(mesh);
    analysis.diagonal = BoundingDiagonal(analysis.mesh);
    analysis.defects.open_edges = analysis.edges.open_edges;
    analysis.defects.non_manifold_edges = analysis.edges.non_manifold_edges;

    // Orienting swaps corners in place but keeps the triangles' order, so this copy can be
    // compared with the result index by index.
    std::vector<std::array<int, 3>> const as_read = analysis.mesh.triangles;
    analysis.shells = OrientConsistently(analysis.mesh, analysis.edges);
    int const shells = analysis.shells.count();
    analysis.defects.shells = shells;
    analysis.shell_triangles.assign(shells, 0);
    analysis.shell_turned.assign(shells, 0);
    for (std::size_t t = 0; t < as_read.size(); ++t) {
        int const s = analysis.shells.shell_of_triangle[t];
        ++analysis.shell_triangles[s];
        // A turned triangle has its last two corners swapped, (4, 7, 9) becoming (4, 9, 7). With
        // no node repeated, the two always differ, so the comparison finds exactly the turned
        // ones.
        analysis.shell_turned[s] += as_read[t] != analysis.mesh.triangles[t] ? 1 : 0;
    }
    for (int s = 0; s < shells; ++s) {
        analysis.defects.closed_shells += analysis.shells.closed[s] != 0 ? 1 : 0;
        analysis.defects.turned_triangles += analysis.shell_turned[s];
    }
    analysis.faces = FindFaces(analysis.mesh, analysis.edges, feature_angle_deg);
    return analysis;
}

// Turns whole shells, on top of the turns made within them by PrepareFaces, whose per-shell counts
// it needs. `turn` holds one flag per shell.
void OrientShellsOutward(PartAnalysis& analysis, PartScene const& scene) {
    std::vector<char> const turn = InsideOutShells(scene, analysis.mesh, analysis.shells);
    analysis.defects.turned_shells = TurnShells(analysis.mesh, analysis.shells, turn);
    analysis.defects.turned_triangles = 0;
    for (int s = 0; s < analysis.shells.count(); ++s) {
        // Turning twice restores the file's order, so the turned and unturned triangles change
        // places: of 12 triangles with 2 turned, 10 now differ from the file.
        if (turn[s] != 0)
            analysis.shell_turned[s] = analysis.shell_triangles[s] - analysis.shell_turned[s];
        analysis.defects.turned_triangles += analysis.shell_turned[s];
    }
}

namespace {

// `edges` with those of `more` that it lacks, each list still in ascending order.
UnsealedEdges WithEdgesOf(UnsealedEdges edges, UnsealedEdges const& more) {
    auto merge = [](std::vector<std::array<Vec3, 2>>& into,
                    std::vector<std::array<Vec3, 2>> const& from) {
        std::vector<std::array<Vec3, 2>> both;
        both.reserve(into.size() + from.size());
        // Both lists must already be sorted. An edge found in both comes out once, and the output
        // needs its own vector because set_union may not write over its inputs.
        std::set_union(into.begin(), into.end(), from.begin(), from.end(),
                       std::back_inserter(both));
        into = std::move(both);
    };
    merge(edges.open, more.open);
    merge(edges.non_manifold, more.non_manifold);
    return edges;
}

}  // namespace

// Replaces the mesh in up to two steps, surfaces lying on bodies first and the union of shells
// second, and splits the unsealed edges that result between the two. Returns whether the mesh was
// replaced, in which case anything built from the old one, such as the caller's scene, must be
// built again. The shell, open-edge and turned-triangle counts set earlier in `defects` are not
// updated here.
bool JoinBodies(PartAnalysis& analysis, double feature_angle_deg) {
    std::optional<UnsealedEdges> of_file;
    SurfacesOnBodies on_bodies = LeaveOutSurfacesOnBodies(
        analysis.mesh, analysis.edges, analysis.shells, analysis.diagonal, feature_angle_deg);
    analysis.defects.on_body_triangles = on_bodies.left_out;
    analysis.defects.on_body_split_triangles = on_bodies.split;
    analysis.defects.on_body_shells = on_bodies.shells;
    std::optional<UnsealedEdges> before_union;
    if (on_bodies.changed) {
        // Has to be taken before the next line overwrites the mesh, as it is the baseline for
        // every edge made later.
        of_file = FindUnsealedEdges(analysis.mesh, analysis.edges);
        analysis.mesh = std::move(on_bodies.mesh);
        analysis.edges = BuildEdgeTable(analysis.mesh);
        // The file's own edges are merged in so that one which disappears in the first step and
        // comes back in the union is not counted as made by the union.
        before_union = WithEdgesOf(FindUnsealedEdges(analysis.mesh, analysis.edges), *of_file);
        // Already oriented: this only finds the shells again over what is kept.
        analysis.shells = OrientConsistently(analysis.mesh, analysis.edges);
    }
    UnitedSolid united =
        UniteShells(analysis.mesh, analysis.edges, analysis.shells, analysis.diagonal);
    // Added to, not set, because PrepareFaces has already counted shared faces here.
    analysis.defects.internal_triangles += united.internal_triangles;
    analysis.defects.split_triangles = united.split_triangles;
    analysis.defects.joined_shells = united.joined_shells;
    if (!united.changed && !on_bodies.changed) return false;
    if (united.changed) {
        // When the first step changed the mesh, the baseline is already held and must not be
        // replaced by one of the altered mesh.
        if (!of_file) of_file = FindUnsealedEdges(analysis.mesh, analysis.edges);
        analysis.mesh = std::move(united.mesh);
        analysis.edges = BuildEdgeTable(analysis.mesh);
    }
    UnsealedEdges const after = FindUnsealedEdges(analysis.mesh, analysis.edges);
    EdgesMade const made = UnsealedEdgesMade(*of_file, after);
    // Without a first step there is no second baseline, so the union gets every new edge and the
    // on-body differences below come to 0.
    EdgesMade const by_union = before_union ? UnsealedEdgesMade(*before_union, after) : made;
    analysis.defects.union_open_edges = by_union.open;
    analysis.defects.union_non_manifold_edges = by_union.non_manifold;
    // With 5 new open edges in all and 2 of them from the union, 3 belong to the first step. If
    // the final mesh has 7 open edges, the other 2 were in the file.
    analysis.defects.on_body_open_edges = made.open - by_union.open;
    analysis.defects.on_body_non_manifold_edges = made.non_manifold - by_union.non_manifold;
    analysis.defects.file_open_edges_left = analysis.edges.open_edges - made.open;
    analysis.defects.file_non_manifold_edges_left =
        analysis.edges.non_manifold_edges - made.non_manifold;
    // Already oriented: this only finds the shells again (the cuts' T-junctions may part them).
    analysis.shells = OrientConsistently(analysis.mesh, analysis.edges);
    analysis.shell_triangles.assign(analysis.shells.count(), 0);
    analysis.shell_turned.assign(analysis.shells.count(), 0);
    for (int s : analysis.shells.shell_of_triangle)
        ++analysis.shell_triangles[s];
    // The old faces refer to triangles of the replaced mesh.
    analysis.faces = FindFaces(analysis.mesh, analysis.edges, feature_angle_deg);
    return true;
}

// Runs after JoinBodies, since the entries refer to the final mesh's nodes and faces. Results are
// read by entry index afterwards.
void TraceWalls(PartAnalysis& analysis, PartScene const& scene, ThicknessOptions const& options,
                std::function<void(double)> const& progress) {
    analysis.entries = BuildFaceEntries(analysis.mesh, analysis.faces);
    analysis.results = TraceThickness(scene, analysis.mesh, analysis.entries, options, progress);
}

PartAnalysis AnalysePart(PartMesh mesh, AnalysisOptions const& options) {
    PartAnalysis analysis =
        PrepareFaces(std::move(mesh), options.feature_angle, options.thickness.threads);
    std::optional<PartScene> scene;
    // An optional lets the scene be rebuilt in place: emplace destroys the old one before
    // constructing the new.
    scene.emplace(analysis.mesh, options.thickness.threads);
    OrientShellsOutward(analysis, *scene);
    if (JoinBodies(analysis, options.feature_angle))
        scene.emplace(analysis.mesh, options.thickness.threads);
    analysis.scene_bytes = scene->bytes();
    TraceWalls(analysis, *scene, options.thickness, {});
    return analysis;
}

// Needs the traced results. Node and result indices count from 0, while entry labels and element
// ids count from 1.
vorn_sandbox::RecordDesc DescribeRecord(PartAnalysis const& analysis, unsigned int owner,
                                        unsigned int first_face) {
    vorn_sandbox::RecordDesc desc;
    desc.owner_tag = owner;
    desc.calc_mode = 0;
    desc.plot_active = 1;
    PartMesh const& mesh = analysis.mesh;
    desc.node_count = static_cast<int>(mesh.nodes.size());
    desc.nodes.reserve(mesh.nodes.size());
    for (Vec3 const& p : mesh.nodes)
        desc.nodes.push_back(QX_NODE_POINT_s{{p[0], p[1], p[2]}});

    std::vector<unsigned int> faces(analysis.faces.count());
    // Local face 2 with `first_face` 100 becomes 102; entries and elements both look their face up
    // here.
    for (int f = 0; f < analysis.faces.count(); ++f)
        faces[f] = first_face + static_cast<unsigned int>(f);
    desc.faces = faces;

    auto const& entries = analysis.entries.entries;
    auto const& results = analysis.results.entries;
    desc.entries.reserve(entries.size());
    for (std::size_t e = 0; e < entries.size(); ++e) {
        vorn_sandbox::EntryDesc entry;
        entry.node = entries[e].node;
        entry.face = faces[entries[e].face];
        entry.label = entries[e].node + 1;
        entry.result = results[e].valid
                           ? vorn_sandbox::ResultDesc{static_cast<int>(e), results[e].thickness}
                           : vorn_sandbox::ResultDesc{-1, -1.0};
        desc.entries.push_back(entry);
    }

    desc.elements.reserve(mesh.triangles.size());
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        vorn_sandbox::ElementDesc element;
        element.id = static_cast<int>(t) + 1;
        element.face = faces[analysis.faces.face_of_triangle[t]];
        double sum = 0.0;
        int valid = 0;
        for (int k = 0; k < 3; ++k) {
            element.nodes[k] = mesh.triangles[t][k];
            // Corner k of triangle t is found at 3 t + k, so corners that share an entry read the
            // same thickness. Corners of 2.0, 2.5 and 3.0 give the element 2.5; with one invalid,
            // it keeps its default result.
            EntryThickness const& corner = results[analysis.entries.entry_of_corner[3 * t + k]];
            if (!corner.valid) continue;
            sum += corner.thickness;
            ++valid;
        }
        // Only where no corner lacks one: the host shows an element's own result at a corner
        // without result, and a mean of the others there would show a gap as a wall.
        if (valid == 3) element.result = vorn_sandbox::ResultDesc{element.id, sum / valid};
        desc.elements.push_back(element);
    }
    return desc;
}

ThicknessRange RangeOfResults(ThicknessResults const& results) {
    ThicknessRange range;
    for (EntryThickness const& r : results.entries) {
        if (!r.valid) continue;
        // The first valid result sets both ends, so the defaults never enter the range: 3.0, an
        // invalid one and 1.5 give 1.5 to 3.0 with a count of 2. With no valid result the count
        // stays 0, which callers must check before using the ends.
        range.min = range.count == 0 ? r.thickness : std::min(range.min, r.thickness);
        range.max = range.count == 0 ? r.thickness : std::max(range.max, r.thickness);
        ++range.count;
    }
    return range;
}

}  // namespace vorn_analysis
