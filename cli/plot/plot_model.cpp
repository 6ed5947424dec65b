// Merging the display meshes' nodes by position and matching the range mesh to the face meshes.
#include "plot/plot_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace vorn_plot {
namespace {

// A triangle by its sorted node indices.
struct TriangleKey {
    std::array<std::size_t, 3> nodes;
    bool operator==(TriangleKey const& o) const { return nodes == o.nodes; }
};

struct TriangleKeyHash {
    std::size_t operator()(TriangleKey const& k) const {
        std::size_t h = 0;
        for (std::size_t n : k.nodes)
            h = h * 1000003u ^ n;
        return h;
    }
};

TriangleKey KeyOf(std::array<std::size_t, 4> const& nodes) {
    TriangleKey key{{nodes[0], nodes[1], nodes[2]}};
    std::sort(key.nodes.begin(), key.nodes.end());
    return key;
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

}  // namespace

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

std::unique_ptr<PlotModel> MakePlotModel(PlotScene scene) {
    auto model = std::make_unique<PlotModel>();
    model->scene = std::move(scene);
    model->geometry = MakePlotGeometry(model->scene);
    return model;
}

PlotGeometry MakePlotGeometry(PlotScene const& scene) {
    PlotGeometry geometry;
    std::unordered_map<Point3, std::size_t, PositionHash> node_at;
    auto node_of = [&](DisplayMesh const& mesh, int corner) {
        Point3 p = mesh.points[static_cast<std::size_t>(corner)];
        for (double& v : p)
            v = v == 0.0 ? 0.0 : v;
        auto const [found, added] = node_at.emplace(p, geometry.nodes.size());
        if (added) {
            geometry.nodes.push_back(p);
            geometry.node_labels.push_back(mesh.point_labels[static_cast<std::size_t>(corner)]);
        }
        return found->second;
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

    std::unordered_map<TriangleKey, std::size_t, TriangleKeyHash> triangle_at;
    triangle_at.reserve(geometry.face_elements);
    for (std::size_t i = 0; i < geometry.face_elements; ++i) {
        if (geometry.elements[i].element->node_count == 3)
            triangle_at.emplace(KeyOf(geometry.elements[i].nodes), i);
    }
    for (DisplayElement const& element : scene.range.elements) {
        std::array<std::size_t, 4> nodes{};
        bool known = element.node_count == 3;
        for (int j = 0; known && j < 3; ++j) {
            Point3 p = scene.range.points[static_cast<std::size_t>(element.corners[j])];
            for (double& v : p)
                v = v == 0.0 ? 0.0 : v;
            auto const found = node_at.find(p);
            known = found != node_at.end();
            if (known) nodes[j] = found->second;
        }
        auto const match = known ? triangle_at.find(KeyOf(nodes)) : triangle_at.end();
        std::size_t index = 0;
        std::array<double, 4> values;
        values.fill(std::numeric_limits<double>::quiet_NaN());
        if (match != triangle_at.end()) {
            index = match->second;
            PlotElement const& target = geometry.elements[index];
            for (int j = 0; j < 3; ++j) {
                for (int k = 0; k < 3; ++k)
                    if (target.nodes[j] == nodes[k]) values[j] = element.values[k];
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

}  // namespace vorn_plot
