// The procedural moulded tray: geometry, triangulation with shared nodes along face edges,
// thickness per face, the patches without valid results, and the filler flange.
#include "sample_tray.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

namespace vorn_parts {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The tray, in mm: base length (x) and width (y), wall height and the outward offset of the rim
// that the draft gives, ribs across the base, bosses near the corners, and the flange width.
constexpr double kLength = 220.0;
constexpr double kWidth = 150.0;
constexpr double kWallHeight = 28.0;
constexpr double kDraft = 1.5;
constexpr double kRibHeight = 18.0;
constexpr double kRibRootHalf = 0.8;
constexpr double kRibTipHalf = 0.5;
constexpr double kBossInset = 22.0;
constexpr double kBossHeight = 22.0;
constexpr double kBossRootRadius = 7.0;
constexpr double kBossTopRadius = 6.5;
constexpr double kHoleRadius = 2.5;
constexpr double kFlangeWidth = 6.0;

// Tags of the host objects the record names; faces follow from kFirstFaceTag.
constexpr unsigned int kWorkPart = 1;
constexpr unsigned int kRootPart = 2;
constexpr unsigned int kOwner = 3;
constexpr unsigned int kFirstFaceTag = 11;

// The entry flag that marks a node for the sign rule.
constexpr unsigned int kSignFlag = 0x400;

struct Vec3 {
    double x = 0.0, y = 0.0, z = 0.0;
};

// Exact at both ends, so that points computed on two faces' common edge are the same bits.
double Lerp(double a, double b, double t) {
    return (1.0 - t) * a + t * b;
}

Vec3 Lerp(Vec3 const& a, Vec3 const& b, double t) {
    return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t)};
}

double Fraction(int i, int n) {
    return static_cast<double>(i) / static_cast<double>(n);
}

double Distance(Vec3 const& a, Vec3 const& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                     (a.z - b.z) * (a.z - b.z));
}

int Segments(double length, double mesh_size, int at_least) {
    return std::max(at_least, static_cast<int>(std::lround(length / mesh_size)));
}

// How finely each kind of face is divided for one mesh size.
struct Resolution {
    int nx = 0, ny = 0;  // base along x and y; walls and ribs along their length
    int nz = 0;          // walls up
    int nr = 0, nt = 0;  // rib sides up, rib tips across
    int nc = 0, nb = 0;  // bosses round and up
    int na = 0;          // boss tops from hole to rim
    int nf = 0;          // flange across
};

Resolution ResolutionFor(double h) {
    Resolution r;
    r.nx = Segments(kLength, h, 2);
    r.ny = Segments(kWidth, h, 2);
    r.nz = Segments(kWallHeight, h, 1);
    r.nr = Segments(kRibHeight, h, 1);
    r.nt = Segments(2.0 * kRibTipHalf, h, 1);
    r.nc = Segments(2.0 * kPi * kBossRootRadius, h, 8);
    r.nb = Segments(kBossHeight, h, 1);
    r.na = Segments(kBossTopRadius - kHoleRadius, h, 1);
    r.nf = Segments(kFlangeWidth, h, 1);
    return r;
}

constexpr int kRibCount = 3;
constexpr int kBossCount = 4;

long long TriangleCount(Resolution const& r) {
    long long const base = 1LL * r.nx * r.ny;
    long long const walls = 2LL * (r.nx + r.ny) * r.nz;
    long long const ribs = kRibCount * (2LL * r.ny * r.nr + 1LL * r.ny * r.nt);
    long long const bosses = kBossCount * (2LL * r.nc * r.nb + 1LL * r.nc * r.na);
    return 2 * (base + walls + ribs + bosses);
}

// The mesh size whose triangulation comes closest to `triangles`: start from the surface area
// and correct a few times for the rounding of the segment counts.
double MeshSizeFor(long long triangles) {
    double const area = kLength * kWidth + 2.0 * (kLength + kWidth) * kWallHeight +
                        kRibCount * (2.0 * kRibHeight + 1.0) * kWidth +
                        kBossCount * 2.0 * kPi * (kBossRootRadius + kHoleRadius) * kBossHeight;
    double h = std::sqrt(2.0 * area / static_cast<double>(triangles));
    double best = h;
    long long best_error = -1;
    for (int round = 0; round < 8; ++round) {
        long long const count = TriangleCount(ResolutionFor(h));
        long long const error = count > triangles ? count - triangles : triangles - count;
        if (best_error < 0 || error < best_error) {
            best = h;
            best_error = error;
        }
        h *= std::sqrt(static_cast<double>(count) / static_cast<double>(triangles));
    }
    return best;
}

// Places where the analysis has no valid result, so that each fallback of the colour plot shows.
enum class PatchKind {
    ElementFallback,  // node results invalid; the elements keep theirs
    Estimate,         // node results invalid but with an estimate of the thickness
    NoResult          // neither nodes nor elements have a result
};

struct Patch {
    unsigned int face = 0;
    Vec3 centre;
    double radius = 0.0;
    PatchKind kind = PatchKind::ElementFallback;
};

struct QuantisedPoint {
    std::int64_t x, y, z;
    bool operator==(QuantisedPoint const& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct QuantisedPointHash {
    std::size_t operator()(QuantisedPoint const& p) const {
        std::uint64_t h = static_cast<std::uint64_t>(p.x) * 0x9E3779B97F4A7C15ULL;
        h ^= static_cast<std::uint64_t>(p.y) + 0x7F4A7C159E3779B9ULL + (h << 6) + (h >> 2);
        h ^= static_cast<std::uint64_t>(p.z) + 0x85EBCA6B0C2B2AE3ULL + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};

QuantisedPoint Quantise(Vec3 const& p) {
    constexpr double kGrid = 1e6;  // points closer than a nanometre are one node
    return {std::llround(p.x * kGrid), std::llround(p.y * kGrid), std::llround(p.z * kGrid)};
}

using PointOf = std::function<Vec3(int i, int j)>;
using ThicknessOf = std::function<double(Vec3 const& p, int i, int j)>;

// Collects nodes, entries and elements face by face. Faces that meet along an edge share its
// nodes, and each of them gives those nodes an entry of its own.
struct PartBuilder {
    vorn_sandbox::RecordDesc& desc;
    std::vector<Patch> const& patches;
    std::unordered_map<QuantisedPoint, int, QuantisedPointHash> node_at;
    int elements_without_result = 0;

    int NodeAt(Vec3 const& p) {
        auto const inserted = node_at.emplace(Quantise(p), static_cast<int>(desc.nodes.size()));
        if (inserted.second) desc.nodes.push_back(QX_NODE_POINT_s{{p.x, p.y, p.z}});
        return inserted.first->second;
    }

    Patch const* PatchAt(unsigned int face, Vec3 const& p) const {
        for (Patch const& patch : patches) {
            if (patch.face == face && Distance(patch.centre, p) <= patch.radius) return &patch;
        }
        return nullptr;
    }

    vorn_sandbox::ResultDesc EntryResult(unsigned int face, Vec3 const& p, double thickness,
                                         int id) const {
        Patch const* patch = PatchAt(face, p);
        if (patch == nullptr) return {id, thickness};
        if (patch->kind == PatchKind::Estimate) return {-1, thickness};
        return {-1, -1.0};
    }

    // A grid of (nu + 1) x (nv + 1) points made into 2 nu nv triangles, the diagonals alternating
    // so that no direction is favoured.
    void AddGridFace(unsigned int face, int nu, int nv, PointOf const& point,
                     ThicknessOf const& thickness, unsigned int entry_flags = 0) {
        std::vector<int> node((nu + 1) * (nv + 1));
        std::vector<double> true_thickness(node.size());
        std::unordered_map<int, int> entry_of_node;
        for (int j = 0; j <= nv; ++j) {
            for (int i = 0; i <= nu; ++i) {
                Vec3 const p = point(i, j);
                int const k = j * (nu + 1) + i;
                node[k] = NodeAt(p);
                true_thickness[k] = thickness(p, i, j);
                if (!entry_of_node.emplace(node[k], static_cast<int>(desc.entries.size())).second)
                    continue;  // a seam point met again
                vorn_sandbox::EntryDesc entry;
                entry.node = node[k];
                entry.face = face;
                entry.flags = entry_flags;
                entry.result =
                    EntryResult(face, p, true_thickness[k], static_cast<int>(desc.entries.size()));
                desc.entries.push_back(entry);
            }
        }
        for (int j = 0; j < nv; ++j) {
            for (int i = 0; i < nu; ++i) {
                int const a = j * (nu + 1) + i;
                int const b = a + 1;
                int const d = a + nu + 1;
                int const c = d + 1;
                if ((i + j) % 2 == 0) {
                    AddTriangle(face, {a, b, c}, node, true_thickness);
                    AddTriangle(face, {a, c, d}, node, true_thickness);
                } else {
                    AddTriangle(face, {a, b, d}, node, true_thickness);
                    AddTriangle(face, {b, c, d}, node, true_thickness);
                }
            }
        }
    }

    void AddTriangle(unsigned int face, std::array<int, 3> const& corners,
                     std::vector<int> const& node, std::vector<double> const& true_thickness) {
        vorn_sandbox::ElementDesc element;
        element.id = static_cast<int>(desc.elements.size());
        element.face = face;
        Vec3 centroid;
        double mean = 0.0;
        for (int c = 0; c < 3; ++c) {
            element.nodes[c] = node[corners[c]];
            QX_NODE_POINT_s const& p = desc.nodes[node[corners[c]]];
            centroid.x += p.xyz[0] / 3.0;
            centroid.y += p.xyz[1] / 3.0;
            centroid.z += p.xyz[2] / 3.0;
            mean += true_thickness[corners[c]] / 3.0;
        }
        if (element.nodes[0] == element.nodes[1] || element.nodes[1] == element.nodes[2] ||
            element.nodes[0] == element.nodes[2])
            return;  // collapsed at a pole of a grid
        Patch const* patch = PatchAt(face, centroid);
        if (patch != nullptr && patch->kind == PatchKind::NoResult) {
            ++elements_without_result;
        } else {
            element.result = vorn_sandbox::ResultDesc{element.id, mean};
        }
        desc.elements.push_back(element);
    }
};

// Thickness of each kind of face, in mm.

double BaseThickness(Vec3 const& p, std::array<Vec3, kBossCount> const& bosses) {
    double t = 2.5 - 0.2 * (p.x / kLength) + 0.05 * std::sin(p.x / 11.0) * std::cos(p.y / 7.0);
    double const to_wall = std::min({p.x, kLength - p.x, p.y, kWidth - p.y});
    t += 0.7 * std::exp(-to_wall / 3.0);  // the fillet where the walls rise
    for (Vec3 const& boss : bosses) {
        double const r = std::hypot(p.x - boss.x, p.y - boss.y);
        double const beyond = std::max(0.0, r - kBossRootRadius);
        t += 1.6 * std::exp(-beyond * beyond / 20.0);  // material gathers round the boss root
    }
    return t;
}

double WallThickness(double height, double along, double length) {
    double const to_corner = std::min(along, length - along);
    return 2.2 - 0.7 * (height / kWallHeight) + 0.6 * std::exp(-height / 2.5) +
           0.5 * std::exp(-to_corner / 4.0) + 0.04 * std::sin(along / 9.0);
}

double RibSideThickness(double height, double to_end) {
    return 1.5 - 0.55 * (height / kRibHeight) + 0.6 * std::exp(-height / 1.5) +
           0.4 * std::exp(-to_end / 3.0);
}

double RibTipThickness(double along, double to_end) {
    return 0.92 + 0.05 * std::sin(along / 8.0) + 0.3 * std::exp(-to_end / 3.0);
}

double BossSideThickness(double height) {
    return 4.3 - 0.7 * (height / kBossHeight) + 0.6 * std::exp(-height / 2.0);
}

double BossHoleThickness(double height) {
    return 4.1 - 0.7 * (height / kBossHeight) + 0.4 * std::exp(-height / 2.0);
}

struct FaceTags {
    std::vector<SampleFace>& faces;
    unsigned int Add(std::string name) {
        unsigned int const tag = kFirstFaceTag + static_cast<unsigned int>(faces.size());
        faces.push_back({tag, std::move(name)});
        return tag;
    }
};

void AddBase(PartBuilder& b, FaceTags& tags, Resolution const& r,
             std::array<Vec3, kBossCount> const& bosses) {
    unsigned int const face = tags.Add("base");
    b.AddGridFace(
        face, r.nx, r.ny,
        [&](int i, int j) {
            return Vec3{kLength * Fraction(i, r.nx), kWidth * Fraction(j, r.ny), 0.0};
        },
        [&](Vec3 const& p, int, int) { return BaseThickness(p, bosses); });
}

// One drafted wall from its bottom edge (a base edge) to the rim, which lies `kDraft` further out.
void AddWall(PartBuilder& b, FaceTags& tags, std::string name, int n, int nz, Vec3 bottom_start,
             Vec3 bottom_end, Vec3 top_start, Vec3 top_end) {
    unsigned int const face = tags.Add(std::move(name));
    double const length = Distance(bottom_start, bottom_end);
    b.AddGridFace(
        face, n, nz,
        [=](int i, int j) {
            Vec3 const bottom = Lerp(bottom_start, bottom_end, Fraction(i, n));
            Vec3 const top = Lerp(top_start, top_end, Fraction(i, n));
            return Lerp(bottom, top, Fraction(j, nz));
        },
        [=](Vec3 const& p, int i, int) {
            return WallThickness(p.z, length * Fraction(i, n), length);
        });
}

void AddWalls(PartBuilder& b, FaceTags& tags, Resolution const& r) {
    double const L = kLength, W = kWidth, H = kWallHeight, d = kDraft;
    AddWall(b, tags, "wall -y", r.nx, r.nz, {0, 0, 0}, {L, 0, 0}, {-d, -d, H}, {L + d, -d, H});
    AddWall(b, tags, "wall +x", r.ny, r.nz, {L, 0, 0}, {L, W, 0}, {L + d, -d, H},
            {L + d, W + d, H});
    AddWall(b, tags, "wall +y", r.nx, r.nz, {L, W, 0}, {0, W, 0}, {L + d, W + d, H},
            {-d, W + d, H});
    AddWall(b, tags, "wall -x", r.ny, r.nz, {0, W, 0}, {0, 0, 0}, {-d, W + d, H}, {-d, -d, H});
}

// A rib across the base from wall to wall, tapering from root to tip: two sides and the tip.
void AddRib(PartBuilder& b, FaceTags& tags, int index, double centre, Resolution const& r) {
    auto half = [](double z) { return Lerp(kRibRootHalf, kRibTipHalf, z / kRibHeight); };
    // The rib's ends follow the drafted walls.
    auto y_at = [&](double z, int j) {
        double const start = -kDraft * z / kWallHeight;
        return Lerp(start, kWidth - start, Fraction(j, r.ny));
    };
    auto to_end = [&](double z, double y) {
        double const start = -kDraft * z / kWallHeight;
        return std::min(y - start, kWidth - start - y);
    };
    std::string const name = "rib " + std::to_string(index);
    for (double side : {-1.0, 1.0}) {
        unsigned int const face = tags.Add(name + (side < 0 ? " side -x" : " side +x"));
        b.AddGridFace(
            face, r.nr, r.ny,
            [=](int i, int j) {
                double const z = kRibHeight * Fraction(i, r.nr);
                return Vec3{centre + side * half(z), y_at(z, j), z};
            },
            [=](Vec3 const& p, int, int) { return RibSideThickness(p.z, to_end(p.z, p.y)); });
    }
    unsigned int const face = tags.Add(name + " tip");
    b.AddGridFace(
        face, r.nt, r.ny,
        [=](int i, int j) {
            double const x =
                Lerp(centre - half(kRibHeight), centre + half(kRibHeight), Fraction(i, r.nt));
            return Vec3{x, y_at(kRibHeight, j), kRibHeight};
        },
        [=](Vec3 const& p, int, int) { return RibTipThickness(p.y, to_end(kRibHeight, p.y)); });
}

// A boss with a hole: its drafted outside, the ring on top and the hole's wall.
void AddBoss(PartBuilder& b, FaceTags& tags, int index, Vec3 const& c, Resolution const& r) {
    auto at = [&c](double radius, int i, int n, double z) {
        double const angle = 2.0 * kPi * Fraction(i % n, n);
        return Vec3{c.x + radius * std::cos(angle), c.y + radius * std::sin(angle), z};
    };
    std::string const name = "boss " + std::to_string(index);
    unsigned int const side = tags.Add(name + " side");
    b.AddGridFace(
        side, r.nc, r.nb,
        [=](int i, int j) {
            double const z = kBossHeight * Fraction(j, r.nb);
            return at(Lerp(kBossRootRadius, kBossTopRadius, Fraction(j, r.nb)), i, r.nc, z);
        },
        [](Vec3 const& p, int, int) { return BossSideThickness(p.z); });
    unsigned int const top = tags.Add(name + " top");
    b.AddGridFace(
        top, r.nc, r.na,
        [=](int i, int j) {
            return at(Lerp(kHoleRadius, kBossTopRadius, Fraction(j, r.na)), i, r.nc, kBossHeight);
        },
        [=](Vec3 const&, int i, int) {
            return 3.6 + 0.1 * std::cos(6.0 * kPi * Fraction(i, r.nc));
        },
        kSignFlag);
    unsigned int const hole = tags.Add(name + " hole");
    b.AddGridFace(
        hole, r.nc, r.nb,
        [=](int i, int j) {
            return at(kHoleRadius, i, r.nc, kBossHeight * Fraction(r.nb - j, r.nb));
        },
        [](Vec3 const& p, int, int) { return BossHoleThickness(p.z); });
}

// The flange round the rim, as the analysis hands it over: quadrilaterals of one thickness each.
vorn_sandbox::FillerDesc MakeFlange(Resolution const& r, unsigned int node_label_base,
                                    unsigned int elem_label_base) {
    double const L = kLength, W = kWidth, H = kWallHeight, d = kDraft, f = kFlangeWidth;
    struct Side {
        Vec3 inner_start, inner_end, outer_start, outer_end;
        int n;
    };
    std::array<Side, 4> const sides = {{
        {{-d, -d, H}, {L + d, -d, H}, {-d - f, -d - f, H}, {L + d + f, -d - f, H}, r.nx},
        {{L + d, -d, H},
         {L + d, W + d, H},
         {L + d + f, -d - f, H},
         {L + d + f, W + d + f, H},
         r.ny},
        {{L + d, W + d, H},
         {-d, W + d, H},
         {L + d + f, W + d + f, H},
         {-d - f, W + d + f, H},
         r.nx},
        {{-d, W + d, H}, {-d, -d, H}, {-d - f, W + d + f, H}, {-d - f, -d - f, H}, r.ny},
    }};
    vorn_sandbox::FillerDesc flange;
    flange.elem_label_base = elem_label_base;
    std::unordered_map<QuantisedPoint, int, QuantisedPointHash> node_at;
    auto node = [&](Vec3 const& p) {
        auto const inserted = node_at.emplace(Quantise(p), static_cast<int>(flange.nodes.size()));
        if (inserted.second) {
            vorn_sandbox::FillerNodeDesc desc;
            desc.label = node_label_base + static_cast<unsigned int>(flange.nodes.size()) + 1;
            desc.xyz[0] = p.x;
            desc.xyz[1] = p.y;
            desc.xyz[2] = p.z;
            flange.nodes.push_back(desc);
        }
        return inserted.first->second;
    };
    double const perimeter = 2.0 * (L + W);
    double along = 0.0;
    for (Side const& side : sides) {
        double const length = Distance(side.inner_start, side.inner_end);
        for (int i = 0; i < side.n; ++i) {
            for (int j = 0; j < r.nf; ++j) {
                auto corner = [&](int ci, int cj) {
                    Vec3 const inner = Lerp(side.inner_start, side.inner_end, Fraction(ci, side.n));
                    Vec3 const outer = Lerp(side.outer_start, side.outer_end, Fraction(ci, side.n));
                    return node(Lerp(inner, outer, Fraction(cj, r.nf)));
                };
                vorn_sandbox::FillerElementDesc quad;
                quad.nodes[0] = corner(i, j);
                quad.nodes[1] = corner(i + 1, j);
                quad.nodes[2] = corner(i + 1, j + 1);
                quad.nodes[3] = corner(i, j + 1);
                double const s = (along + length * (i + 0.5) / side.n) / perimeter;
                quad.thickness = 1.7 + 0.25 * std::cos(2.0 * kPi * s) - 0.1 * Fraction(j, r.nf);
                flange.elements.push_back(quad);
            }
        }
        along += length;
    }
    return flange;
}

// The patches grow with the mesh size, so that even a coarse part has elements in each.
std::vector<Patch> PatchesFor(std::vector<SampleFace> const& faces, double mesh_size) {
    double const least = 0.7 * mesh_size;
    auto tag_of = [&faces](std::string const& name) {
        for (SampleFace const& face : faces) {
            if (face.name == name) return face.tag;
        }
        return 0u;
    };
    return {
        // Beside a boss, where the thickness changes fast, so the elements' own values show as
        // facets.
        {tag_of("base"),
         {kBossInset + 10.0, kWidth - kBossInset - 6.0, 0.0},
         std::max(7.0, least),
         PatchKind::ElementFallback},
        {tag_of("wall -y"),
         {0.4 * kLength, -0.5 * kDraft, 0.5 * kWallHeight},
         std::max(7.0, least),
         PatchKind::Estimate},
        {tag_of("wall -x"),
         {-0.7 * kDraft, 0.55 * kWidth, 0.7 * kWallHeight},
         std::max(5.0, least),
         PatchKind::NoResult},
    };
}

}  // namespace

SamplePart MakeSamplePart(long long triangles) {
    SamplePart part;
    part.work_part = kWorkPart;
    part.root_part = kRootPart;
    part.owner = kOwner;
    part.mesh_size = MeshSizeFor(std::max(triangles, kMinimumTriangles));
    Resolution const r = ResolutionFor(part.mesh_size);

    // Face tags first, so that the patches can name their faces before the faces are meshed.
    std::vector<SampleFace> planned;
    FaceTags plan{planned};
    plan.Add("base");
    for (char const* wall : {"wall -y", "wall +x", "wall +y", "wall -x"})
        plan.Add(wall);
    std::vector<Patch> const patches = PatchesFor(planned, part.mesh_size);

    vorn_sandbox::RecordDesc& desc = part.record;
    desc.owner_tag = kOwner;
    desc.calc_mode = 0;
    desc.plot_active = 1;
    desc.sign_enabled = 1;
    desc.sign_mode = 1;

    PartBuilder builder{desc, patches, {}, 0};
    FaceTags tags{part.faces};
    std::array<Vec3, kBossCount> const bosses = {{{kBossInset, kBossInset, 0},
                                                  {kLength - kBossInset, kBossInset, 0},
                                                  {kBossInset, kWidth - kBossInset, 0},
                                                  {kLength - kBossInset, kWidth - kBossInset, 0}}};
    AddBase(builder, tags, r, bosses);
    AddWalls(builder, tags, r);
    for (int rib = 0; rib < kRibCount; ++rib)
        AddRib(builder, tags, rib + 1, kLength * (rib + 1) / (kRibCount + 1), r);
    for (int boss = 0; boss < kBossCount; ++boss)
        AddBoss(builder, tags, boss + 1, bosses[boss], r);

    int const node_total = static_cast<int>(desc.nodes.size());
    int const element_total = static_cast<int>(desc.elements.size());
    // Range mesh labels continue after the face meshes' (node_count and element_count are added
    // to them); the flange's labels continue after both.
    desc.node_count = node_total;
    desc.filler = MakeFlange(r, 2u * static_cast<unsigned int>(node_total),
                             2u * static_cast<unsigned int>(element_total));

    part.elements_without_result = builder.elements_without_result;
    for (vorn_sandbox::EntryDesc const& entry : desc.entries) {
        if (entry.flags != 0) ++part.flagged_entries;
    }
    return part;
}

}  // namespace vorn_parts
