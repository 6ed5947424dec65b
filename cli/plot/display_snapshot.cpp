// Reading display meshes and their decorations out of the host stand-in's database.
#include "plot/display_snapshot.h"

#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "host/sandbox_host.h"
#include "plot/tag_index.h"

namespace vorn_plot {

unsigned int ShownDecoration(unsigned int mesh_tag) {
    std::optional<vorn_sandbox::ObjectView> const mesh = vorn_sandbox::View(mesh_tag);
    if (!mesh || mesh->kind != vorn_sandbox::Kind::Mesh || !mesh->render) return 0;
    return mesh->render->decor;
}

std::vector<double> DecorationValues(unsigned int decor_tag) {
    std::vector<double> values;
    std::optional<vorn_sandbox::ObjectView> const decor = vorn_sandbox::View(decor_tag);
    if (!decor || decor->kind != vorn_sandbox::Kind::Decoration) return values;
    for (vorn_sandbox::DecorEntry const& entry : decor->entries)
        values.insert(values.end(), entry.values.begin(), entry.values.end());
    return values;
}

bool ReadDisplayMesh(unsigned int mesh_tag, MeshRole role, std::string name, unsigned int face_tag,
                     DisplayMesh& mesh, std::vector<double>* decoration_values) {
    std::optional<vorn_sandbox::ObjectView> const view = vorn_sandbox::View(mesh_tag);
    if (!view || view->kind != vorn_sandbox::Kind::Mesh) return false;
    mesh = DisplayMesh{};
    mesh.role = role;
    mesh.name = std::move(name);
    mesh.mesh_tag = mesh_tag;
    mesh.face_tag = face_tag;
    mesh.decor_tag = view->render ? view->render->decor : 0;

    // A decoration lists its elements by tag; the first entry of an element is the one it paints.
    std::optional<vorn_sandbox::ObjectView> decor;
    if (mesh.decor_tag != 0) decor = vorn_sandbox::View(mesh.decor_tag);
    TagIndex entry_of(decor ? decor->entries.size() : 0);
    if (decoration_values != nullptr) decoration_values->clear();
    bool const collect =
        decoration_values != nullptr && decor && decor->kind == vorn_sandbox::Kind::Decoration;
    if (decor) {
        for (std::size_t e = 0; e < decor->entries.size(); ++e) {
            entry_of.Add(decor->entries[e].elem, e);
            if (collect)
                decoration_values->insert(decoration_values->end(),
                                          decor->entries[e].values.begin(),
                                          decor->entries[e].values.end());
        }
    }

    TagIndex point_of(view->elements.size() / 2 + 16);  // about half as many nodes as elements
    mesh.elements.reserve(view->elements.size());
    for (unsigned int element_tag : view->elements) {
        std::optional<vorn_sandbox::ObjectView> const element = vorn_sandbox::View(element_tag);
        if (!element || element->nodes.empty() || element->nodes.size() > 4) continue;
        DisplayElement out;
        out.tag = element_tag;
        out.label = element->label;
        out.face_tag = face_tag;
        out.node_count = static_cast<int>(element->nodes.size());
        out.values.fill(std::numeric_limits<double>::quiet_NaN());
        vorn_sandbox::DecorEntry const* entry = nullptr;
        if (decor) {
            std::size_t const found = entry_of.Find(element_tag);
            if (found != TagIndex::kNone) entry = &decor->entries[found];
        }
        for (int j = 0; j < out.node_count; ++j) {
            unsigned int const node_tag = element->nodes[static_cast<std::size_t>(j)];
            std::size_t const known = point_of.Find(node_tag);
            if (known != TagIndex::kNone) {
                out.corners[j] = static_cast<int>(known);
            } else {
                std::optional<vorn_sandbox::ObjectView> const node = vorn_sandbox::View(node_tag);
                int const index = static_cast<int>(mesh.points.size());
                mesh.points.push_back(node ? Point3{node->xyz[0], node->xyz[1], node->xyz[2]}
                                           : Point3{0.0, 0.0, 0.0});
                mesh.point_labels.push_back(node ? node->label : 0);
                point_of.Add(node_tag, static_cast<std::size_t>(index));
                out.corners[j] = index;
            }
            std::size_t const at = static_cast<std::size_t>(j);
            if (entry != nullptr && at < entry->values.size() && at < entry->nodes.size() &&
                entry->nodes[at] == node_tag) {
                out.values[j] = entry->values[at];
            } else {
                ++mesh.values_missing;
            }
        }
        mesh.elements.push_back(out);
    }
    return true;
}

std::size_t HashWords(std::uint64_t const* words, std::size_t count) {
    std::uint64_t h = 0xCBF29CE484222325ULL;
    for (std::size_t i = 0; i < count; ++i)
        h = (h ^ words[i]) * 0x100000001B3ULL;
    return static_cast<std::size_t>(h);
}

std::size_t PositionHash::operator()(Point3 const& p) const {
    std::array<std::uint64_t, 3> words{};
    for (std::size_t k = 0; k < 3; ++k) {
        double const plain = p[k] == 0.0 ? 0.0 : p[k];  // one key for both signs of zero
        std::memcpy(&words[k], &plain, sizeof plain);
    }
    return HashWords(words.data(), words.size());
}

}  // namespace vorn_plot
