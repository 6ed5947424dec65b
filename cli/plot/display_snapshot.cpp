// Reading display meshes and their decorations out of the host stand-in's database.
#include "plot/display_snapshot.h"

#include <cstring>
#include <limits>
#include <utility>

#include "host/sandbox_host.h"
#include "plot/tag_index.h"

namespace vorn_plot {

// Copies display meshes and their decoration values from the host database into plain structs, and
// hashes positions for lookups by coordinates. ReadDisplayMesh resolves the mesh, indexes its
// decoration's slots by element tag, then walks the elements, storing a node at its first use and
// matching a value to each corner. A mesh without a decoration still reads successfully, with NaN
// at its corners; an unknown mesh tag is what makes the read fail.
unsigned int ShownDecoration(unsigned int mesh_tag) {
    vorn_sandbox::MeshRead mesh;
    if (!vorn_sandbox::ReadMesh(mesh_tag, mesh)) return 0;
    return mesh.decor;
}

// Each slot names a run of the shared value array, so the result follows slot order, not storage
// order. ReadDisplayMesh appends its runs the same way, which keeps the two lists comparable entry
// by entry.
std::vector<double> DecorationValues(unsigned int decor_tag) {
    vorn_sandbox::DecorRead decor;
    if (!vorn_sandbox::ReadDecoration(decor_tag, decor)) return {};
    std::vector<double> values;
    values.reserve(decor.values.size);
    for (vorn_sandbox::DecorSlot const& slot : decor.slots)
        values.insert(values.end(), decor.values.begin() + slot.first,
                      decor.values.begin() + slot.first + slot.count);
    return values;
}

bool ReadDisplayMesh(unsigned int mesh_tag, MeshRole role, std::string name, unsigned int face_tag,
                     DisplayMesh& mesh, std::vector<double>* decoration_values) {
    // Everything is read in place: the host is not changed while this runs.
    vorn_sandbox::MeshRead view;
    // Failing here, before any output is touched, leaves the caller's `mesh` and
    // `decoration_values` as they were.
    if (!vorn_sandbox::ReadMesh(mesh_tag, view)) return false;
    // Points and elements are appended and missing values counted below, so a reused struct must
    // start empty.
    mesh = DisplayMesh{};
    mesh.role = role;
    mesh.name = std::move(name);
    mesh.mesh_tag = mesh_tag;
    mesh.face_tag = face_tag;
    mesh.decor_tag = view.decor;

    // A decoration lists its elements by tag; the first entry of an element is the one it paints.
    vorn_sandbox::DecorRead decor;
    bool const has_decor =
        mesh.decor_tag != 0 && vorn_sandbox::ReadDecoration(mesh.decor_tag, decor);
    TagIndex entry_of(decor.slots.size);
    if (decoration_values != nullptr) decoration_values->clear();
    if (has_decor && decoration_values != nullptr) decoration_values->reserve(decor.values.size);
    for (std::size_t e = 0; e < decor.slots.size; ++e) {
        vorn_sandbox::DecorSlot const& slot = decor.slots[e];
        entry_of.Add(slot.elem, e);
        if (decoration_values != nullptr)
            decoration_values->insert(decoration_values->end(), decor.values.begin() + slot.first,
                                      decor.values.begin() + slot.first + slot.count);
    }

    TagIndex point_of(view.elements.size / 2 + 16);  // about half as many nodes as elements
    mesh.elements.reserve(view.elements.size);
    for (unsigned int element_tag : view.elements) {
        vorn_sandbox::ElementRead element;
        // `corners` and `values` have room for four nodes. A skipped element adds no points
        // either, so positions in `mesh.elements` need not match those in the host's list.
        if (!vorn_sandbox::ReadElement(element_tag, element) || element.nodes.size == 0 ||
            element.nodes.size > 4)
            continue;
        DisplayElement out;
        out.tag = element_tag;
        out.label = element.label;
        out.face_tag = face_tag;
        out.node_count = static_cast<int>(element.nodes.size);
        // A triangle's unused fourth value stays NaN too.
        out.values.fill(std::numeric_limits<double>::quiet_NaN());
        vorn_sandbox::DecorSlot const* entry = nullptr;
        if (has_decor) {
            std::size_t const found = entry_of.Find(element_tag);
            if (found != TagIndex::kNone) entry = &decor.slots[found];
        }
        for (int j = 0; j < out.node_count; ++j) {
            unsigned int const node_tag = element.nodes[static_cast<std::size_t>(j)];
            std::size_t const known = point_of.Find(node_tag);
            // Corners of neighbouring elements share one point: after nodes 7, 8, 9 take indices
            // 0, 1, 2, an element on 8, 9, 12 gets corners 1, 2, 3.
            if (known != TagIndex::kNone) {
                out.corners[j] = static_cast<int>(known);
            } else {
                vorn_sandbox::NodeRead node;  // a node the host no longer holds lies at 0
                vorn_sandbox::ReadNode(node_tag, node);
                int const index = static_cast<int>(mesh.points.size());
                mesh.points.push_back(Point3{node.xyz[0], node.xyz[1], node.xyz[2]});
                mesh.point_labels.push_back(node.label);
                point_of.Add(node_tag, static_cast<std::size_t>(index));
                out.corners[j] = index;
            }
            // With `first` 8, corner 2 reads position 10. The 0 is never read, because the test
            // below checks `entry` first.
            std::size_t const at =
                entry != nullptr ? entry->first + static_cast<std::size_t>(j) : 0;
            // The node tag must agree as well, so a slot listing its nodes in another order counts
            // as missing instead of painting a value on the wrong corner.
            if (entry != nullptr && j < entry->count && decor.node_tags[at] == node_tag) {
                out.values[j] = decor.values[at];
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

// Works on exact bits with no tolerance, so positions that differ by a rounding error usually hash
// apart.
std::size_t PositionHash::operator()(Point3 const& p) const {
    std::array<std::uint64_t, 3> words{};
    for (std::size_t k = 0; k < 3; ++k) {
        double const plain = p[k] == 0.0 ? 0.0 : p[k];  // one key for both signs of zero
        std::memcpy(&words[k], &plain, sizeof plain);
    }
    return HashWords(words.data(), words.size());
}

}  // namespace vorn_plot
