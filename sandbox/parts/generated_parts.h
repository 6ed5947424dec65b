// Parts of known wall thickness, made for the tests, the benchmarks and the checks, and writers
// of the mesh file formats the analysis reads.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "part_mesh.h"

namespace vorn_analysis {

/// Coordinates from `breaks[0]` to `breaks.back()` through every break, each interval divided
/// evenly into steps of at most `step`.
std::vector<double> AxisLines(std::vector<double> const& breaks, double step);

/// The closed surface of the cells of a rectilinear grid that `filled(x, y, z)` (asked at each
/// cell's centre) puts in the solid, outward, each boundary cell side two triangles whose diagonals
/// alternate.
template <class Filled>
PartMesh CellSolid(std::vector<double> const& xs, std::vector<double> const& ys,
                   std::vector<double> const& zs, Filled const& filled);

/// A box [0, lx] x [0, ly] x [0, lz] with cells of at most `step`.
PartMesh MakePlate(double lx, double ly, double lz, double step);

/// An L-shaped extrusion along y (length 50): a leg [0, 40] x [0, 2] in x, z and a leg
/// [0, 4] x [0, 30]: walls of 2 and 4 mm.
PartMesh MakeLBracket(double step);

/// The plate 100 x 60 x 3 with a rib along y, 1.5 mm wide (x from 49.25 to 50.75) and rising 15 mm
/// above the plate.
PartMesh MakeRibbedPlate(double step);

/// A tube along z from 0 to `length`, radii `inner` and `outer`, `segments` round, its walls in
/// `rows` rows along its length (0: cells about as long as they are wide; 1: strips from end to
/// end, as a CAD mesher gives a cylinder).
PartMesh MakeTube(double outer, double inner, double length, int segments, int rows = 0);

/// A hollow ball: the outer sphere facing out and the inner one facing the cavity, as two
/// shells; `segments` round the equator.
PartMesh MakeSphericalShell(double outer, double inner, int segments);

/// A closed box [0, lx] x [0, ly] x [0, lz] round a cavity, walls `wall` thick all round: the
/// outer shell facing out, the cavity's facing in; cells of at most `step`.
PartMesh MakeHollowBox(double lx, double ly, double lz, double wall, double step);

/// A box-shaped cup [0, lx] x [0, ly] x [0, lz] open at the top: side walls `wall` thick, a
/// bottom `bottom` thick, so that its rim is a face `wall` wide; cells of at most `step`.
PartMesh MakeCup(double lx, double ly, double lz, double wall, double bottom, double step);

/// A plate 40 x 30 x `plate` with a rib along y, `rib` wide (x from 20 - rib / 2 to
/// 20 + rib / 2) and rising `height` above it: a T-junction; cells of at most `step`.
PartMesh MakeRibOnPlate(double plate, double rib, double height, double step);

/// A plate 40 x 20, `thin` thick for x below 20 and `thick` beyond, flat underneath: a step up
/// whose riser is `thick - thin` high; cells of at most `step`.
PartMesh MakeStep(double thin, double thick, double step);

/// A block 40 x 20, `thick` high but for a ledge `thin` high along its end at x = 0, `ledge` wide
/// (x from 0 to `ledge`), flat underneath: a step up from the ledge's top, whose riser is
/// `thick - thin` high; cells of at most `step`.
PartMesh MakeStepOnLedge(double ledge, double thin, double thick, double step);

/// A plate 40 x 20 x `thickness` sheared along x so that its ends at x = 0 and x = 40 lean over
/// by `angle_deg` from the bottom: each end meets the bottom or the top at `angle_deg` and the
/// other at 180 - `angle_deg` degrees, and the plate's wall stays `thickness` everywhere.
PartMesh MakeSlantedPlate(double thickness, double angle_deg, double step);

/// A solid ring: a torus round z of radius `major` whose section is a circle of radius `minor`,
/// `around` segments round z and `section` round the circle. Its wall is `2 minor` everywhere.
PartMesh MakeTorus(double major, double minor, int around, int section);

/// Writers; each returns false when the file cannot be written. STL and OBJ keep the groups
/// (solids and groups), OFF and PLY do not.
bool WriteStl(std::string const& path, PartMesh const& mesh, bool binary);
bool WriteObj(std::string const& path, PartMesh const& mesh);
bool WriteOff(std::string const& path, PartMesh const& mesh);
bool WritePly(std::string const& path, PartMesh const& mesh);

// ---------------------------------------------------------------------------------------------

template <class Filled>
PartMesh CellSolid(std::vector<double> const& xs, std::vector<double> const& ys,
                   std::vector<double> const& zs, Filled const& filled) {
    int const n[3] = {static_cast<int>(xs.size()) - 1, static_cast<int>(ys.size()) - 1,
                      static_cast<int>(zs.size()) - 1};
    std::vector<char> inside(static_cast<std::size_t>(n[0]) * n[1] * n[2]);
    auto cell = [&](int i, int j, int k) {
        return (static_cast<std::size_t>(k) * n[1] + j) * n[0] + i;
    };
    for (int k = 0; k < n[2]; ++k)
        for (int j = 0; j < n[1]; ++j)
            for (int i = 0; i < n[0]; ++i)
                inside[cell(i, j, k)] = filled(0.5 * (xs[i] + xs[i + 1]), 0.5 * (ys[j] + ys[j + 1]),
                                               0.5 * (zs[k] + zs[k + 1]))
                                            ? 1
                                            : 0;
    auto solid = [&](int const c[3]) {
        for (int a = 0; a < 3; ++a) {
            if (c[a] < 0 || c[a] >= n[a]) return false;
        }
        return inside[cell(c[0], c[1], c[2])] != 0;
    };
    PartMesh mesh;
    std::vector<int> node_of_point(static_cast<std::size_t>(n[0] + 1) * (n[1] + 1) * (n[2] + 1),
                                   -1);
    auto node = [&](int const p[3]) {
        std::size_t const key =
            (static_cast<std::size_t>(p[2]) * (n[1] + 1) + p[1]) * (n[0] + 1) + p[0];
        if (node_of_point[key] < 0) {
            node_of_point[key] = static_cast<int>(mesh.nodes.size());
            mesh.nodes.push_back({xs[p[0]], ys[p[1]], zs[p[2]]});
        }
        return node_of_point[key];
    };
    for (int k = 0; k < n[2]; ++k)
        for (int j = 0; j < n[1]; ++j)
            for (int i = 0; i < n[0]; ++i) {
                int const c[3] = {i, j, k};
                if (!solid(c)) continue;
                for (int a = 0; a < 3; ++a) {
                    for (int side = 0; side < 2; ++side) {
                        int next[3] = {i, j, k};
                        next[a] += side == 0 ? -1 : 1;
                        if (solid(next)) continue;
                        int const u = (a + 1) % 3, v = (a + 2) % 3;
                        int corner[4][3];
                        int const du[4] = {0, 1, 1, 0}, dv[4] = {0, 0, 1, 1};
                        for (int q = 0; q < 4; ++q) {
                            corner[q][a] = c[a] + side;
                            corner[q][u] = c[u] + du[q];
                            corner[q][v] = c[v] + dv[q];
                        }
                        int id[4];
                        for (int q = 0; q < 4; ++q)
                            id[q] = node(corner[q]);
                        // Counter-clockwise seen from outside: +a for side 1.
                        if (side == 0) std::swap(id[1], id[3]);
                        if ((i + j + k) % 2 == 0) {
                            mesh.triangles.push_back({id[0], id[1], id[2]});
                            mesh.triangles.push_back({id[0], id[2], id[3]});
                        } else {
                            mesh.triangles.push_back({id[0], id[1], id[3]});
                            mesh.triangles.push_back({id[1], id[2], id[3]});
                        }
                    }
                }
            }
    return mesh;
}

}  // namespace vorn_analysis
