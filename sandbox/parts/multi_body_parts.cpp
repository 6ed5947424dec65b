// Boxes as separate bodies and as their union, and meshes with triangles twice.
#include "multi_body_parts.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "generated_parts.h"

namespace vorn_analysis {
namespace {

// Boxes become grid lines along the three axes, and `CellSolid` turns those into triangles. For a
// part of several boxes this happens twice: box by box, the shells appended to one mesh through a
// map from position to node index, and once on the merged lines of all boxes, keeping the cells
// whose centre lies in some box. The fixed box parts differ only in the coordinates they hand to
// `MakeMultiBodyPart`. The last three functions append, renumber or repeat triangles directly, so
// the order of nodes and triangles matters there.
std::vector<double> Lines(BoxSpan const& box, int axis, double step) {
    return AxisLines({box.low[axis], box.high[axis]}, step);
}

// The lines of every box along one axis, sorted, those nearer than a micrometre made one.
std::vector<double> MergedLines(std::vector<BoxSpan> const& boxes, int axis, double step) {
    std::vector<double> all;
    for (BoxSpan const& box : boxes) {
        std::vector<double> const lines = Lines(box, axis, step);
        all.insert(all.end(), lines.begin(), lines.end());
    }
    std::sort(all.begin(), all.end());
    std::vector<double> merged;
    for (double x : all) {
        // Measured from the last line kept, so the lowest of a cluster stands for it. A plate
        // ending at z = 2 and a block starting there give 2 twice; keeping both would make a layer
        // of cells without thickness.
        if (merged.empty() || x - merged.back() > 1e-6) merged.push_back(x);
    }
    return merged;
}

bool Inside(BoxSpan const& box, double x, double y, double z) {
    return x > box.low[0] && x < box.high[0] && y > box.low[1] && y < box.high[1] &&
           z > box.low[2] && z < box.high[2];
}

// Appends `part` to `into`, joining nodes at the same position.
void Append(PartMesh& into, PartMesh const& part, std::map<Vec3, int>& node_of_point) {
    std::vector<int> node(part.nodes.size());
    for (std::size_t n = 0; n < part.nodes.size(); ++n) {
        // The index offered is the one a new node would get; `emplace` leaves an existing entry
        // alone, so `inserted.first` holds the right index either way. Positions must be equal as
        // doubles, with no tolerance.
        auto const inserted =
            node_of_point.emplace(part.nodes[n], static_cast<int>(into.nodes.size()));
        if (inserted.second) into.nodes.push_back(part.nodes[n]);
        node[n] = inserted.first->second;
    }
    for (auto const& c : part.triangles)
        into.triangles.push_back({node[c[0]], node[c[1]], node[c[2]]});
}

// The blocks below take this plate's top, z = 2, as a literal: change them together.
constexpr BoxSpan kPlate{{0, 0, 0}, {40, 30, 2}};

}  // namespace

PartMesh SeparateBoxes(std::vector<BoxSpan> const& boxes, double step) {
    PartMesh mesh;
    std::map<Vec3, int> node_of_point;
    // One map serves all boxes, which joins nodes across bodies; faces in contact stay, once per
    // body.
    for (BoxSpan const& box : boxes)
        Append(mesh,
               CellSolid(Lines(box, 0, step), Lines(box, 1, step), Lines(box, 2, step),
                         [](double, double, double) { return true; }),
               node_of_point);
    return mesh;
}

// Box faces lie on grid lines, so the centre decides for the whole cell. A side between two filled
// cells gives no triangles, which removes contact faces.
PartMesh BoxUnion(std::vector<BoxSpan> const& boxes, double step) {
    return CellSolid(MergedLines(boxes, 0, step), MergedLines(boxes, 1, step),
                     MergedLines(boxes, 2, step), [&](double x, double y, double z) {
                         for (BoxSpan const& box : boxes) {
                             if (Inside(box, x, y, z)) return true;
                         }
                         return false;
                     });
}

MultiBodyPart MakeMultiBodyPart(std::string name, std::vector<BoxSpan> boxes, double step) {
    MultiBodyPart part;
    part.name = std::move(name);
    part.bodies = SeparateBoxes(boxes, step);
    part.solid = BoxUnion(boxes, step);
    // Moved only now, as both meshes above are built from it.
    part.boxes = std::move(boxes);
    return part;
}

MultiBodyPart BlockOnPlate(double sink, double step) {
    // The height stays 10: a `sink` of 0.5 puts the block from z = 1.5 to 11.5.
    double const bottom = 2.0 - sink;
    return MakeMultiBodyPart(sink == 0.0 ? "block_on_plate" : "block_sunk_into_plate",
                             {kPlate, {{10.4, 8.3, bottom}, {20.4, 18.3, bottom + 10.0}}}, step);
}

MultiBodyPart AlignedBlockOnPlate(double step) {
    return MakeMultiBodyPart("aligned_block_on_plate", {kPlate, {{10, 8, 2}, {20, 18, 12}}}, step);
}

MultiBodyPart BlockAcrossPlateEdge(double step) {
    return MakeMultiBodyPart("block_across_plate_edge",
                             {kPlate, {{30.4, 8.3, 2}, {45.4, 18.3, 12}}}, step);
}

MultiBodyPart BlockOnWidePlate(double sink, double shift, double step) {
    // The block crosses x = 60 for a `shift` between 20 and 40: 30 puts it from x = 50 to 70.
    double const bottom = 2.0 - sink;
    return MakeMultiBodyPart(
        "block_on_wide_plate",
        {{{0, 0, 0}, {60, 40, 2}}, {{20 + shift, 10, bottom}, {40 + shift, 30, bottom + 10.0}}},
        step);
}

MultiBodyPart BlockBetweenPlates(double step) {
    return MakeMultiBodyPart("block_between_plates",
                             {kPlate, {{10.4, 8.3, 2}, {30.4, 23.3, 4}}, {{0, 0, 4}, {40, 30, 6}}},
                             step);
}

MultiBodyPart CrossingBoxes(double step) {
    return MakeMultiBodyPart(
        "crossing_boxes", {{{0, 0, 0}, {30, 20, 4}}, {{20.3, 5.2, 1.1}, {40.3, 15.2, 7.1}}}, step);
}

// The union swallows the inner box: `solid` has the plate's surface alone, cut by the box's grid
// lines too.
MultiBodyPart BoxInsidePlate(double step) {
    return MakeMultiBodyPart("box_inside_plate",
                             {{{0, 0, 0}, {40, 30, 3}}, {{10.3, 10.3, 1.1}, {14.3, 14.3, 2.1}}},
                             step);
}

PartMesh BallInHollowBall(int segments) {
    PartMesh mesh = MakeSphericalShell(30, 27, segments);
    // Only the outer sphere of a second shell: a ball facing out.
    PartMesh const ball = MakeSphericalShell(20, 10, segments);
    PartMesh outer_sphere;
    outer_sphere.nodes = ball.nodes;
    // Relies on the shell listing the outer sphere's triangles first, as many as the inner's.
    outer_sphere.triangles.assign(ball.triangles.begin(),
                                  ball.triangles.begin() + ball.triangles.size() / 2);
    std::map<Vec3, int> node_of_point;
    // The map must know the nodes already in `mesh` before `Append` can join to them.
    for (std::size_t n = 0; n < mesh.nodes.size(); ++n)
        node_of_point.emplace(mesh.nodes[n], static_cast<int>(n));
    Append(mesh, outer_sphere, node_of_point);
    // Nodes of the ball's inner sphere came along unused: take them out again.
    std::vector<int> renumbered(mesh.nodes.size(), -1);
    for (auto const& c : mesh.triangles)
        for (int n : c)
            renumbered[n] = 0;
    PartMesh compact;
    for (std::size_t n = 0; n < mesh.nodes.size(); ++n) {
        if (renumbered[n] < 0) continue;
        renumbered[n] = static_cast<int>(compact.nodes.size());
        compact.nodes.push_back(mesh.nodes[n]);
    }
    for (auto const& c : mesh.triangles)
        compact.triangles.push_back({renumbered[c[0]], renumbered[c[1]], renumbered[c[2]]});
    return compact;
}

PartMesh TubeInOpenSleeve(double radius, double z0, double z1, int segments, int rows) {
    PartMesh mesh = MakeTube(20.0, 17.0, 30.0, segments, rows);
    // `segments` must be at least 4 and `rows` at least 1, as both counts are divided by below. 48
    // segments give 12 strips of 15 degrees.
    int const strips = segments / 4;
    int const first = static_cast<int>(mesh.nodes.size());
    // The half tube is open, so its last column is not the first again: 12 strips need 13 columns.
    for (int i = 0; i <= strips; ++i) {
        double const angle = 3.14159265358979323846 * i / strips;
        for (int j = 0; j <= rows; ++j)
            mesh.nodes.push_back(
                {radius * std::cos(angle), radius * std::sin(angle), z0 + (z1 - z0) * j / rows});
    }
    auto node = [&](int i, int j) { return first + i * (rows + 1) + j; };
    for (int i = 0; i < strips; ++i) {
        for (int j = 0; j < rows; ++j) {
            int const a = node(i, j), b = node(i + 1, j), c = node(i + 1, j + 1),
                      d = node(i, j + 1);
            // Going a, b, c would face away from the axis; the swapped order faces it.
            mesh.triangles.push_back({a, c, b});
            mesh.triangles.push_back({a, d, c});
        }
    }
    return mesh;
}

PartMesh WithTrianglesTwice(PartMesh mesh, int every) {
    // Taken before the loop, so that added triangles are not repeated in turn. `every` must be at
    // least 1, or `t` never advances; 5 triangles with `every` 2 become 8.
    std::size_t const count = mesh.triangles.size();
    bool const grouped = !mesh.triangle_group.empty();
    for (std::size_t t = 0; t < count; t += static_cast<std::size_t>(every)) {
        // A copy, since `push_back` may move the triangles.
        auto const c = mesh.triangles[t];
        mesh.triangles.push_back({c[1], c[2], c[0]});
        if (grouped) mesh.triangle_group.push_back(mesh.triangle_group[t]);
    }
    return mesh;
}

}  // namespace vorn_analysis
