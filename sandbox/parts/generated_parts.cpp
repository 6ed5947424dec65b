// Plates, brackets, tubes and shells of known thickness, and the mesh file writers.
#include "generated_parts.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

namespace vorn_analysis {
namespace {

// Builds triangle meshes of simple parts with chosen wall thicknesses and writes meshes as STL,
// OBJ, OFF or PLY. Box-shaped parts hand `CellSolid` three sets of grid lines and a test for solid
// material, with lines placed on the wall faces so that the test does not change inside a cell.
// Round parts are laid out patch by patch through `KeyedNodes`, which shares nodes between patches
// and settles the winding. The writers return false when opening, writing or closing the file
// fails.
constexpr double kPi = 3.14159265358979323846;

// Nodes by an integer key, so that surfaces made one by one share their rims.
struct KeyedNodes {
    PartMesh& mesh;
    std::map<std::tuple<int, int, int>, int> node_of_key{};

    int At(std::tuple<int, int, int> const& key, Vec3 const& p) {
        // The size before the push is the index the new node will get. If the key is known,
        // `emplace` changes nothing, the first position stays and `p` is ignored.
        auto const inserted = node_of_key.emplace(key, static_cast<int>(mesh.nodes.size()));
        if (inserted.second) mesh.nodes.push_back(p);
        return inserted.first->second;
    }

    // Two triangles (one where corners coincide), wound to face along `outward`.
    void Quad(int a, int b, int c, int d, Vec3 const& outward) {
        auto add = [&](int p, int q, int r) {
            // A quad with two equal neighbouring corners, as at a sphere's pole, loses one of its
            // halves here and keeps the other.
            if (p == q || q == r || p == r) return;
            // The cross product gives the normal of the current corner order, and swapping two
            // corners reverses it. Corners (0,0,0), (1,0,0), (0,1,0) give +z, so with `outward`
            // (0,0,-1) the dot product is -1 and they are swapped.
            Vec3 const n = Cross(mesh.nodes[q] - mesh.nodes[p], mesh.nodes[r] - mesh.nodes[p]);
            if (Dot(n, outward) < 0.0) std::swap(q, r);
            mesh.triangles.push_back({p, q, r});
        };
        // Both halves share the diagonal from `a` to `c`, so the corners must be passed in order
        // around the quad.
        add(a, b, c);
        add(a, c, d);
    }
};

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

File Open(std::string const& path, char const* mode) {
    return File(std::fopen(path.c_str(), mode), &std::fclose);
}

// Takes over the file and reports whether all of its output succeeded. `fclose` writes out what is
// still buffered, so its result counts as well as the earlier error flag. `release` keeps the
// deleter from closing the file again.
bool Closed(File file) {
    if (!file) return false;
    bool const ok = std::ferror(file.get()) == 0;
    return std::fclose(file.release()) == 0 && ok;
}

// Triangle indices of each group (all in one when there are none).
std::vector<std::vector<int>> TrianglesByGroup(PartMesh const& mesh) {
    // Without group names `triangle_group` is not read. With them it needs an entry for each
    // triangle, below the number of names.
    std::size_t const groups = mesh.group_names.empty() ? 1 : mesh.group_names.size();
    std::vector<std::vector<int>> by_group(groups);
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t)
        by_group[mesh.group_names.empty() ? 0 : mesh.triangle_group[t]].push_back(
            static_cast<int>(t));
    return by_group;
}

std::string GroupName(PartMesh const& mesh, std::size_t g) {
    return mesh.group_names.empty() ? std::string("part") : mesh.group_names[g];
}

}  // namespace

// Splits each stretch between neighbouring breaks into equal steps no longer than `step`, apart
// from a tiny tolerance. It needs at least one break, ascending order and a positive `step`.
// Breaks {0, 4, 40} with step 5 give one step of 4, then 36 / 5 = 7.2 rounded up to 8 steps of
// 4.5, so 10 lines in all.
std::vector<double> AxisLines(std::vector<double> const& breaks, double step) {
    std::vector<double> lines{breaks.front()};
    for (std::size_t b = 1; b < breaks.size(); ++b) {
        double const from = breaks[b - 1], to = breaks[b];
        // The small deduction stops a ratio that rounding left just above 3 from becoming 4 steps.
        // At least one step remains for a stretch shorter than `step`.
        int const steps = std::max(1, static_cast<int>(std::ceil((to - from) / step - 1e-9)));
        for (int s = 1; s < steps; ++s)
            lines.push_back(from + (to - from) * s / steps);
        // The break itself is stored, not a computed value, so the line lies exactly where the
        // solid tests compare.
        lines.push_back(to);
    }
    return lines;
}

PartMesh MakePlate(double lx, double ly, double lz, double step) {
    return CellSolid(AxisLines({0, lx}, step), AxisLines({0, ly}, step), AxisLines({0, lz}, step),
                     [](double, double, double) { return true; });
}

// A base 2 thick and 40 long carries an upright 4 thick that rises to 30. The breaks at x = 4 and
// z = 2 are the faces the test compares with.
PartMesh MakeLBracket(double step) {
    return CellSolid(AxisLines({0, 4, 40}, step), AxisLines({0, 50}, step),
                     AxisLines({0, 2, 30}, step),
                     [](double x, double, double z) { return z < 2.0 || x < 4.0; });
}

PartMesh MakeRibbedPlate(double step) {
    // The rib is 1.5 thick, centred on x = 50, and stands 15 above a plate 3 thick.
    return CellSolid(AxisLines({0, 49.25, 50.75, 100}, step), AxisLines({0, 60}, step),
                     AxisLines({0, 3, 18}, step), [](double x, double, double z) {
                         return z < 3.0 || (x > 49.25 && x < 50.75);
                     });
}

// Each side must be longer than twice `wall`, or the breaks stop ascending. A side of 20 with wall
// 2 has its cavity from 2 to 18.
PartMesh MakeHollowBox(double lx, double ly, double lz, double wall, double step) {
    return CellSolid(AxisLines({0, wall, lx - wall, lx}, step),
                     AxisLines({0, wall, ly - wall, ly}, step),
                     AxisLines({0, wall, lz - wall, lz}, step), [=](double x, double y, double z) {
                         bool const cavity = x > wall && x < lx - wall && y > wall &&
                                             y < ly - wall && z > wall && z < lz - wall;
                         return !cavity;
                     });
}

PartMesh MakeCup(double lx, double ly, double lz, double wall, double bottom, double step) {
    return CellSolid(AxisLines({0, wall, lx - wall, lx}, step),
                     AxisLines({0, wall, ly - wall, ly}, step), AxisLines({0, bottom, lz}, step),
                     [=](double x, double y, double z) {
                         // There is no upper limit on z, so the hollow runs out through the top
                         // and leaves the cup open.
                         bool const hollow =
                             x > wall && x < lx - wall && y > wall && y < ly - wall && z > bottom;
                         return !hollow;
                     });
}

PartMesh MakeRibOnPlate(double plate, double rib, double height, double step) {
    // The rib is centred on the 40 long plate, so a rib of 3 runs from 18.5 to 21.5. It must be
    // narrower than the plate.
    double const low = 20.0 - 0.5 * rib, high = 20.0 + 0.5 * rib;
    return CellSolid(AxisLines({0, low, high, 40}, step), AxisLines({0, 30}, step),
                     AxisLines({0, plate, plate + height}, step), [=](double x, double, double z) {
                         return z < plate || (x > low && x < high);
                     });
}

// The height is `thin` up to x = 20 and `thick` beyond it, so `thick` must be the larger.
PartMesh MakeStep(double thin, double thick, double step) {
    return CellSolid(AxisLines({0, 20, 40}, step), AxisLines({0, 20}, step),
                     AxisLines({0, thin, thick}, step),
                     [=](double x, double, double z) { return z < thin || x > 20.0; });
}

// Like `MakeStep`, but the low part is `ledge` wide, which must lie between 0 and 40.
PartMesh MakeStepOnLedge(double ledge, double thin, double thick, double step) {
    return CellSolid(AxisLines({0, ledge, 40}, step), AxisLines({0, 20}, step),
                     AxisLines({0, thin, thick}, step),
                     [=](double x, double, double z) { return z < thin || x > ledge; });
}

PartMesh MakeSlantedPlate(double thickness, double angle_deg, double step) {
    PartMesh mesh = MakePlate(40, 20, thickness, step);
    // Each node moves along x in proportion to its height, which tilts the two end faces and
    // leaves the z thickness as it was. At 45 degrees a plate 2 thick has its top shifted by 2,
    // and at 90 degrees the shift is practically nil. The angle must lie strictly between 0 and
    // 180.
    double const lean = 1.0 / std::tan(angle_deg * kPi / 180.0);
    for (Vec3& p : mesh.nodes)
        p[0] += lean * p[2];
    return mesh;
}

PartMesh MakeTorus(double major, double minor, int around, int section) {
    PartMesh mesh;
    KeyedNodes nodes{mesh};
    auto node = [&](int i, int j) {
        // Indices wrap, so the last patch in either direction reuses the first nodes and the
        // surface closes without a seam. With 24 around and 12 in section there are 288 nodes and
        // 576 triangles.
        int const a = (i % around + around) % around, b = (j % section + section) % section;
        double const u = 2.0 * kPi * a / around, v = 2.0 * kPi * b / section;
        double const r = major + minor * std::cos(v);
        return nodes.At({a, b, 0}, {r * std::cos(u), r * std::sin(u), minor * std::sin(v)});
    };
    for (int i = 0; i < around; ++i) {
        for (int j = 0; j < section; ++j) {
            double const u = 2.0 * kPi * (i + 0.5) / around, v = 2.0 * kPi * (j + 0.5) / section;
            // The direction is taken at the middle of the patch and points away from the centre
            // line of the ring's tube, so it also holds on the side facing the hole.
            Vec3 const outward{std::cos(v) * std::cos(u), std::cos(v) * std::sin(u), std::sin(v)};
            nodes.Quad(node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1), outward);
        }
    }
    return mesh;
}

PartMesh MakeTube(double outer, double inner, double length, int segments, int rows) {
    PartMesh mesh;
    KeyedNodes nodes{mesh};
    double const wall = outer - inner;
    // The arc length of one segment on the outer surface sets the other divisions, which keeps
    // patches roughly square. With outer radius 10 and 20 segments it is about 3.14, so a length
    // of 30 gets 10 rows and a wall of 2 one strip. A positive `rows` overrides the first.
    double const pitch = 2.0 * kPi * outer / segments;
    int const along = rows > 0 ? rows : std::max(1, static_cast<int>(std::lround(length / pitch)));
    int const across = std::max(1, static_cast<int>(std::lround(wall / pitch)));
    auto node = [&](int i, int j, int r) {
        int const around = (i % segments + segments) % segments;
        double const radius = inner + wall * r / across;
        double const angle = 2.0 * kPi * around / segments;
        // Walls and end rings use the same key for the same place, so they share the nodes on the
        // rims. `r` runs from 0 on the inner surface to `across` on the outer.
        return nodes.At({around, j, r},
                        {radius * std::cos(angle), radius * std::sin(angle), length * j / along});
    };
    for (int i = 0; i < segments; ++i) {
        double const mid = 2.0 * kPi * (i + 0.5) / segments;
        Vec3 const radial{std::cos(mid), std::sin(mid), 0.0};
        for (int j = 0; j < along; ++j) {
            nodes.Quad(node(i, j, across), node(i + 1, j, across), node(i + 1, j + 1, across),
                       node(i, j + 1, across), radial);
            // The bore faces the axis, so its outward direction is the radial one reversed.
            nodes.Quad(node(i, j, 0), node(i + 1, j, 0), node(i + 1, j + 1, 0), node(i, j + 1, 0),
                       -1.0 * radial);
        }
        // Strips across the wall close both ends, facing down at the start and up at the far end.
        for (int r = 0; r < across; ++r) {
            nodes.Quad(node(i, 0, r), node(i + 1, 0, r), node(i + 1, 0, r + 1), node(i, 0, r + 1),
                       {0, 0, -1});
            nodes.Quad(node(i, along, r), node(i + 1, along, r), node(i + 1, along, r + 1),
                       node(i, along, r + 1), {0, 0, 1});
        }
    }
    return mesh;
}

PartMesh MakeSphericalShell(double outer, double inner, int segments) {
    PartMesh mesh;
    KeyedNodes nodes{mesh};
    // Two rings are the least that leave a row of nodes between the poles.
    int const rings = std::max(2, segments / 2);
    for (int shell = 0; shell < 2; ++shell) {
        double const radius = shell == 0 ? outer : inner;
        double const facing = shell == 0 ? 1.0 : -1.0;  // the cavity's wall faces its centre
        auto node = [&](int i, int j) {
            // At a pole the key leaves out `i`, so the whole row becomes one node. With 16
            // segments and 8 rings a surface has 2 + 7 * 16 = 114 nodes. The shell number in the
            // key keeps the outer and inner surfaces apart.
            if (j == 0 || j == rings)
                return nodes.At({shell, j, 0}, {0, 0, j == 0 ? radius : -radius});
            int const around = i % segments;
            double const polar = kPi * j / rings, angle = 2.0 * kPi * around / segments;
            return nodes.At({shell, j, around},
                            {radius * std::sin(polar) * std::cos(angle),
                             radius * std::sin(polar) * std::sin(angle), radius * std::cos(polar)});
        };
        for (int j = 0; j < rings; ++j) {
            for (int i = 0; i < segments; ++i) {
                double const polar = kPi * (j + 0.5) / rings,
                             angle = 2.0 * kPi * (i + 0.5) / segments;
                Vec3 const radial{std::sin(polar) * std::cos(angle),
                                  std::sin(polar) * std::sin(angle), std::cos(polar)};
                nodes.Quad(node(i, j), node(i, j + 1), node(i + 1, j + 1), node(i + 1, j),
                           facing * radial);
            }
        }
    }
    return mesh;
}

bool WriteStl(std::string const& path, PartMesh const& mesh, bool binary) {
    File file = Open(path, binary ? "wb" : "w");
    if (!file) return false;
    if (binary) {
        char header[80] = {};
        // The text does not begin with `solid`, the word that opens the text form of STL and by
        // which readers often tell the two apart.
        std::snprintf(header, sizeof header, "binary part");
        std::fwrite(header, 1, sizeof header, file.get());
        auto const count = static_cast<std::uint32_t>(mesh.triangles.size());
        std::fwrite(&count, sizeof count, 1, file.get());
        for (auto const& c : mesh.triangles) {
            // The first three floats are the normal and stay zero, and the corners start at index
            // 3. Axis 2 of corner 1 lands at 3 + 3 + 2 = 8.
            float record[12] = {};
            for (int k = 0; k < 3; ++k)
                for (int a = 0; a < 3; ++a)
                    record[3 + 3 * k + a] = static_cast<float>(mesh.nodes[c[k]][a]);
            std::uint16_t const attributes = 0;
            // The 48 bytes of floats and the 2 of attributes are written separately, because a
            // struct of both could be padded beyond the 50 that a triangle takes. A part of 12
            // triangles gives 80 + 4 + 600 = 684 bytes.
            std::fwrite(record, sizeof record, 1, file.get());
            std::fwrite(&attributes, sizeof attributes, 1, file.get());
        }
        return Closed(std::move(file));
    }
    // The text form writes one solid per group, whereas the binary form above has no place for
    // group names.
    std::vector<std::vector<int>> const groups = TrianglesByGroup(mesh);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        std::string const name = GroupName(mesh, g);
        std::fprintf(file.get(), "solid %s\n", name.c_str());
        for (int t : groups[g]) {
            std::fprintf(file.get(), "  facet normal 0 0 0\n    outer loop\n");
            for (int n : mesh.triangles[t]) {
                Vec3 const& p = mesh.nodes[n];
                // Nine significant digits are enough to bring back a single-precision value
                // exactly.
                std::fprintf(file.get(), "      vertex %.9g %.9g %.9g\n", p[0], p[1], p[2]);
            }
            std::fprintf(file.get(), "    endloop\n  endfacet\n");
        }
        std::fprintf(file.get(), "endsolid %s\n", name.c_str());
    }
    return Closed(std::move(file));
}

bool WriteObj(std::string const& path, PartMesh const& mesh) {
    File file = Open(path, "w");
    if (!file) return false;
    for (Vec3 const& p : mesh.nodes)
        std::fprintf(file.get(), "v %.9g %.9g %.9g\n", p[0], p[1], p[2]);
    std::vector<std::vector<int>> const groups = TrianglesByGroup(mesh);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (!mesh.group_names.empty())
            std::fprintf(file.get(), "g %s\n", mesh.group_names[g].c_str());
        for (int t : groups[g]) {
            auto const& c = mesh.triangles[t];
            // OBJ numbers vertices from 1 and the mesh from 0. The numbers refer to the order of
            // the `v` lines, so nodes are written in index order.
            std::fprintf(file.get(), "f %d %d %d\n", c[0] + 1, c[1] + 1, c[2] + 1);
        }
    }
    return Closed(std::move(file));
}

bool WriteOff(std::string const& path, PartMesh const& mesh) {
    File file = Open(path, "w");
    if (!file) return false;
    // The third number is the edge count, which is written as 0 because no edges are listed.
    std::fprintf(file.get(), "OFF\n%zu %zu 0\n", mesh.nodes.size(), mesh.triangles.size());
    for (Vec3 const& p : mesh.nodes)
        std::fprintf(file.get(), "%.9g %.9g %.9g\n", p[0], p[1], p[2]);
    for (auto const& c : mesh.triangles)
        std::fprintf(file.get(), "3 %d %d %d\n", c[0], c[1], c[2]);
    return Closed(std::move(file));
}

bool WritePly(std::string const& path, PartMesh const& mesh) {
    File file = Open(path, "w");
    if (!file) return false;
    // The counts tell a reader how many lines of each kind follow, so they must match the two
    // loops below. Each face line starts with its corner count, 3, followed by indices from 0.
    std::fprintf(file.get(),
                 "ply\nformat ascii 1.0\nelement vertex %zu\nproperty float x\nproperty float y\n"
                 "property float z\nelement face %zu\nproperty list uchar int vertex_indices\n"
                 "end_header\n",
                 mesh.nodes.size(), mesh.triangles.size());
    for (Vec3 const& p : mesh.nodes)
        std::fprintf(file.get(), "%.9g %.9g %.9g\n", p[0], p[1], p[2]);
    for (auto const& c : mesh.triangles)
        std::fprintf(file.get(), "3 %d %d %d\n", c[0], c[1], c[2]);
    return Closed(std::move(file));
}

}  // namespace vorn_analysis
