// Merging the display meshes' nodes by position and matching the range mesh to the face meshes.
#include "plot/plot_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace vorn_plot {
namespace {

// A position as the joined positions hold it: -0 as 0, so that both are one position.
Point3 Joined(Point3 p) {
    for (double& v : p)
        v = v == 0.0 ? 0.0 : v;
    return p;
}

Point3 Minus(Point3 const& a, Point3 const& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

double TriangleArea(Point3 const& a, Point3 const& b, Point3 const& c) {
    Point3 const u = Minus(b, a), v = Minus(c, a);
    Point3 const n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                      u[0] * v[1] - u[1] * v[0]};
    return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

// Area of the part of triangle abc where the linear value lies below `limit`: the triangle
// clipped by the iso-line, a triangle or a quadrilateral.
double TriangleAreaBelow(std::array<Point3, 3> const& p, std::array<double, 3> const& v,
                         double limit) {
    std::array<Point3, 4> kept{};
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        int const j = (i + 1) % 3;
        double const di = limit - v[i], dj = limit - v[j];
        if (di > 0.0) kept[count++] = p[i];
        if ((di > 0.0) != (dj > 0.0) && di != dj && count < 4) {
            double const t = di / (di - dj);
            kept[count++] = {p[i][0] + t * (p[j][0] - p[i][0]), p[i][1] + t * (p[j][1] - p[i][1]),
                             p[i][2] + t * (p[j][2] - p[i][2])};
        }
    }
    double area = 0.0;
    for (int k = 1; k + 1 < count; ++k)
        area += TriangleArea(kept[0], kept[k], kept[k + 1]);
    return area;
}

std::string Millimetres(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.3f mm", value);
    return text;
}

// The distinct positions of a geometry in one open-addressed table of their indices, sized once
// for every position the meshes hold: one probe or two per lookup, no allocation per position.
class PositionIndex {
public:
    PositionIndex(std::size_t most, std::vector<Point3> const& nodes) : m_nodes(nodes) {
        std::size_t size = 16;
        while (size < 2 * most)
            size *= 2;
        m_slots.assign(size, kEmpty);
        m_mask = size - 1;
    }

    /// The index of position `p` (joined already), or the next index when it is new (`added`;
    /// the caller appends it to the nodes).
    std::size_t Find(Point3 const& p, bool& added) {
        for (std::size_t slot = SlotHash(p) & m_mask;; slot = (slot + 1) & m_mask) {
            std::size_t const node = m_slots[slot];
            if (node == kEmpty) {
                if (2 * (m_count + 1) > m_slots.size()) return Grown(p, added);
                m_slots[slot] = m_count;
                added = true;
                return m_count++;
            }
            if (m_nodes[node] == p) {
                added = false;
                return node;
            }
        }
    }

private:
    // The position hash with its high bits mixed down: positions read from single precision
    // have their low bits all zero, and the table takes its slot from the low bits.
    static std::size_t SlotHash(Point3 const& p) {
        std::uint64_t h = PositionHash()(p);
        h = (h ^ (h >> 33)) * 0xFF51AFD7ED558CCDULL;
        h = (h ^ (h >> 33)) * 0xC4CEB9FE1A85EC53ULL;
        return static_cast<std::size_t>(h ^ (h >> 33));
    }

    // More positions than counted (none are made today): the table doubles and is refilled.
    std::size_t Grown(Point3 const& p, bool& added) {
        std::vector<std::size_t> old(m_slots.size() * 2, kEmpty);
        old.swap(m_slots);
        m_mask = m_slots.size() - 1;
        for (std::size_t node : old) {
            if (node == kEmpty) continue;
            std::size_t slot = SlotHash(m_nodes[node]) & m_mask;
            while (m_slots[slot] != kEmpty)
                slot = (slot + 1) & m_mask;
            m_slots[slot] = node;
        }
        return Find(p, added);
    }

    static constexpr std::size_t kEmpty = std::numeric_limits<std::size_t>::max();
    std::vector<Point3> const& m_nodes;
    std::vector<std::size_t> m_slots;
    std::size_t m_mask = 0;
    std::size_t m_count = 0;
};

// The face elements by their tag in one open-addressed table; the first of a tag is kept.
class ElementIndex {
public:
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

    explicit ElementIndex(std::size_t most) {
        std::size_t size = 16;
        while (size < 2 * most)
            size *= 2;
        m_slots.assign(size, Slot{0, kNone});
        m_mask = size - 1;
    }

    /// Tag 0 names no element and is left out.
    void Add(unsigned int tag, std::size_t element) {
        if (tag == 0) return;
        std::size_t slot = SlotOf(tag);
        while (m_slots[slot].element != kNone) {
            if (m_slots[slot].tag == tag) return;
            slot = (slot + 1) & m_mask;
        }
        m_slots[slot] = {tag, element};
    }

    /// The element of `tag`, or kNone.
    std::size_t Find(unsigned int tag) const {
        for (std::size_t slot = SlotOf(tag); m_slots[slot].element != kNone;
             slot = (slot + 1) & m_mask)
            if (m_slots[slot].tag == tag) return m_slots[slot].element;
        return kNone;
    }

private:
    struct Slot {
        unsigned int tag;
        std::size_t element;
    };
    std::size_t SlotOf(unsigned int tag) const {
        return static_cast<std::size_t>((tag * 0x9E3779B97F4A7C15ULL) >> 17) & m_mask;
    }
    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
};

}  // namespace

std::string RangeLimitWords(RangeLimits const& limits) {
    if (!limits.below_set && !limits.above_set) return {};
    std::string words = "the walls";
    if (limits.below_set) words += " thinner than " + Millimetres(limits.below);
    if (limits.below_set && limits.above_set) words += " and";
    if (limits.above_set) words += " thicker than " + Millimetres(limits.above);
    return words;
}

ThicknessSpan RangeBandSpan(PlotScene const& scene) {
    Legend const& legend = scene.legend;
    PlotFigures const& p = scene.figures;
    ThicknessSpan span{BandLower(legend, scene.last_range_band),
                       BandUpper(legend, scene.first_range_band)};
    if (scene.last_range_band == legend.bands - 1 && p.value_min < span.lower)
        span.lower = p.value_min;
    if (scene.first_range_band == 0 && p.value_max > span.upper) span.upper = p.value_max;
    return span;
}

bool AllValuesValid(DisplayElement const& element) {
    for (int j = 0; j < element.node_count; ++j)
        if (!HasValue(element.values[j])) return false;
    return true;
}

std::vector<DisplayMesh const*> AllMeshes(PlotScene const& scene) {
    std::vector<DisplayMesh const*> meshes;
    for (DisplayMesh const& m : scene.face_meshes)
        meshes.push_back(&m);
    if (scene.range.mesh_tag != 0) meshes.push_back(&scene.range);
    if (scene.filler.mesh_tag != 0) meshes.push_back(&scene.filler);
    return meshes;
}

std::vector<DisplayMesh const*> PartMeshes(PlotScene const& scene) {
    std::vector<DisplayMesh const*> meshes;
    for (DisplayMesh const& m : scene.face_meshes)
        meshes.push_back(&m);
    if (scene.filler.mesh_tag != 0) meshes.push_back(&scene.filler);
    return meshes;
}

ExtremeSpots FindExtremeSpots(PlotScene const& scene) {
    ExtremeSpots spots;
    auto place = [&scene](Spot& spot, DisplayMesh const& mesh, DisplayElement const& e, int j) {
        spot.found = true;
        spot.value = e.values[j];
        spot.at = mesh.points[static_cast<std::size_t>(e.corners[j])];
        spot.face_tag = mesh.face_tag;
        spot.face_name = mesh.name;
        for (PlotFace const& face : scene.faces)
            if (face.tag == mesh.face_tag && !face.name.empty()) spot.face_name = face.name;
    };
    for (DisplayMesh const& mesh : scene.face_meshes) {
        for (DisplayElement const& e : mesh.elements) {
            for (int j = 0; j < e.node_count; ++j) {
                if (!HasValue(e.values[j])) continue;
                if (!spots.thinnest.found || e.values[j] < spots.thinnest.value)
                    place(spots.thinnest, mesh, e, j);
                if (!spots.thickest.found || e.values[j] > spots.thickest.value)
                    place(spots.thickest, mesh, e, j);
            }
        }
    }
    return spots;
}

std::unique_ptr<PlotModel> MakePlotModel(PlotScene scene) {
    auto model = std::make_unique<PlotModel>();
    model->scene = std::move(scene);
    model->geometry = MakePlotGeometry(model->scene);
    return model;
}

PlotGeometry MakePlotGeometry(PlotScene const& scene) {
    PlotGeometry geometry;
    std::size_t positions = scene.range.points.size() + scene.filler.points.size();
    std::size_t elements = scene.filler.elements.size();
    for (DisplayMesh const& mesh : scene.face_meshes) {
        positions += mesh.points.size();
        elements += mesh.elements.size();
    }
    PositionIndex node_at(positions, geometry.nodes);
    geometry.nodes.reserve(positions);
    geometry.node_labels.reserve(positions);
    geometry.elements.reserve(elements);
    // A display node is looked up by its position the first time one of its mesh's elements
    // uses it, and remembered for the others: the numbering is that of looking up every corner.
    constexpr std::size_t kUnknown = std::numeric_limits<std::size_t>::max();
    DisplayMesh const* remembered_mesh = nullptr;
    std::vector<std::size_t> node_of_point;
    auto node_of = [&](DisplayMesh const& mesh, int corner) {
        auto const point = static_cast<std::size_t>(corner);
        if (remembered_mesh != &mesh) {
            remembered_mesh = &mesh;
            node_of_point.assign(mesh.points.size(), kUnknown);
        }
        if (node_of_point[point] != kUnknown) return node_of_point[point];
        Point3 const p = Joined(mesh.points[point]);
        bool added = false;
        std::size_t const node = node_at.Find(p, added);
        if (added) {
            geometry.nodes.push_back(p);
            geometry.node_labels.push_back(mesh.point_labels[point]);
        }
        node_of_point[point] = node;
        return node;
    };
    auto add_mesh = [&](DisplayMesh const& mesh, std::size_t face) {
        for (DisplayElement const& element : mesh.elements) {
            PlotElement e{&mesh, &element, face, {}, false};
            for (int j = 0; j < element.node_count; ++j)
                e.nodes[j] = node_of(mesh, element.corners[j]);
            geometry.elements.push_back(e);
        }
    };
    for (std::size_t f = 0; f < scene.face_meshes.size(); ++f)
        add_mesh(scene.face_meshes[f], f);
    geometry.face_elements = geometry.elements.size();
    geometry.face_mesh_count = scene.face_meshes.size();
    if (scene.filler.mesh_tag != 0) add_mesh(scene.filler, scene.face_meshes.size());

    // The run read which face element each range element is from the record's selection.
    ElementIndex face_element_of(geometry.face_elements);
    for (std::size_t i = 0; i < geometry.face_elements; ++i)
        face_element_of.Add(geometry.elements[i].element->tag, i);
    for (std::size_t r = 0; r < scene.range.elements.size(); ++r) {
        DisplayElement const& element = scene.range.elements[r];
        unsigned int const tag =
            r < scene.range_face_elements.size() ? scene.range_face_elements[r] : 0;
        std::size_t const match = tag != 0 ? face_element_of.Find(tag) : ElementIndex::kNone;
        std::size_t index = 0;
        std::array<double, 4> values;
        values.fill(std::numeric_limits<double>::quiet_NaN());
        if (match != ElementIndex::kNone &&
            geometry.elements[match].element->node_count == element.node_count) {
            index = match;
            // Each value goes to the corner at its position, in the face element's node order.
            PlotElement const& target = geometry.elements[index];
            for (int k = 0; k < element.node_count; ++k) {
                Point3 const p =
                    Joined(scene.range.points[static_cast<std::size_t>(element.corners[k])]);
                for (int j = 0; j < element.node_count; ++j)
                    if (geometry.nodes[target.nodes[j]] == p) values[j] = element.values[k];
            }
        } else {
            values = element.values;
            PlotElement own{&scene.range, &element, scene.face_meshes.size() + 1, {}, false};
            for (int j = 0; j < element.node_count; ++j)
                own.nodes[j] = node_of(scene.range, element.corners[j]);
            index = geometry.elements.size();
            geometry.elements.push_back(own);
            ++geometry.unmatched_range;
        }
        geometry.elements[index].in_range = true;
        geometry.range_to_element.push_back(index);
        geometry.range_values.push_back(values);
    }
    return geometry;
}

double AreaWeightedQuantile(std::vector<DisplayMesh> const& meshes, double share) {
    std::vector<std::pair<double, double>> weighted;  // value, weight
    double total = 0.0;
    for (DisplayMesh const& mesh : meshes) {
        for (DisplayElement const& e : mesh.elements) {
            if (e.node_count < 3) continue;
            auto corner = [&](int j) {
                return mesh.points[static_cast<std::size_t>(e.corners[j])];
            };
            double area = TriangleArea(corner(0), corner(1), corner(2));
            if (e.node_count == 4) area += TriangleArea(corner(0), corner(2), corner(3));
            double const weight = area / e.node_count;
            for (int j = 0; j < e.node_count; ++j) {
                if (!HasValue(e.values[j])) continue;
                weighted.emplace_back(e.values[j], weight);
                total += weight;
            }
        }
    }
    if (weighted.empty()) return std::numeric_limits<double>::quiet_NaN();
    std::sort(weighted.begin(), weighted.end());
    if (!(total > 0.0)) return weighted.back().first;
    double const wanted = std::clamp(share, 0.0, 1.0) * total;
    double sum = 0.0;
    for (auto const& [value, weight] : weighted) {
        sum += weight;
        if (sum >= wanted) return value;
    }
    return weighted.back().first;
}

Legend OneWallLegend(double value, int bands) {
    Legend legend = MakeLegend(value, value, bands);
    // An even number of bands has a line between two at the middle.
    double const shift = legend.bands % 2 == 0 ? 0.5 * BandWidth(legend) : 0.0;
    legend.min -= shift;
    legend.max -= shift;
    return legend;
}

Legend DefaultLegend(std::vector<DisplayMesh> const& face_meshes, double value_min,
                     double value_max, int bands) {
    double const upper = AreaWeightedQuantile(face_meshes, kLegendAreaShare);
    // A percentile that prints as the thickest value (a 10 mm plate's 10 and 10.0005) leaves no
    // thick spot to open the top band for.
    double const top = upper > value_min && upper < value_max - kLegendDigit ? upper : value_max;
    // Values that print the same to the legend's last digit in every band are one wall (a
    // uniform 2 mm box reads 2 to 2.0000093): bands spread between them would paint it in every
    // colour with every label alike.
    if (top - value_min < std::clamp(bands, 2, kMaxBandCount) * kLegendDigit)
        return OneWallLegend(0.5 * (value_min + top), bands);
    return MakeLegend(value_min, top, bands);
}

double ElementArea(PlotGeometry const& geometry, PlotElement const& e) {
    auto const& n = geometry.nodes;
    double area = TriangleArea(n[e.nodes[0]], n[e.nodes[1]], n[e.nodes[2]]);
    if (e.element->node_count == 4)
        area += TriangleArea(n[e.nodes[0]], n[e.nodes[2]], n[e.nodes[3]]);
    return area;
}

double AreaBelow(PlotGeometry const& geometry, PlotElement const& e, double limit) {
    if (!AllValuesValid(*e.element)) return 0.0;
    auto const& n = geometry.nodes;
    auto const& v = e.element->values;
    double area =
        TriangleAreaBelow({n[e.nodes[0]], n[e.nodes[1]], n[e.nodes[2]]}, {v[0], v[1], v[2]}, limit);
    if (e.element->node_count == 4)
        area += TriangleAreaBelow({n[e.nodes[0]], n[e.nodes[2]], n[e.nodes[3]]}, {v[0], v[2], v[3]},
                                  limit);
    return area;
}

ThinArea AreaThinnerThan(PlotModel const& model, double limit) {
    PlotGeometry const& geometry = model.geometry;
    std::vector<double> per_face(geometry.face_mesh_count, 0.0);
    for (std::size_t i = 0; i < geometry.face_elements; ++i) {
        PlotElement const& e = geometry.elements[i];
        per_face[e.face] += AreaBelow(geometry, e, limit);
    }
    ThinArea thin;
    for (double area : per_face) {
        thin.area += area;
        thin.faces += area > 0.0 ? 1 : 0;
    }
    return thin;
}

}  // namespace vorn_plot
