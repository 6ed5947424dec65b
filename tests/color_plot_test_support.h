// Helpers of the colour plot set-up and update tests: a record of faces made of triangles with
// nodes of their own, and views of the face meshes' render meshes and decorations.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "krv_caefem.h"
#include "krv_system.h"
#include "test_support.h"

namespace vorn_test {
namespace color_plot {

/// Adds a triangle on `face` whose three nodes are its own: node j of element e has node index,
/// entry index and label 3e + j, 3e + j and 3e + j + 1, a valid result with `values[j]` and the
/// entry flags `flags[j]`. Returns the element index e, which is also its `id`. Every entry of
/// `desc` must come from here for the indices to hold.
inline int AddTriangle(RecordDesc& desc, unsigned int face, std::array<double, 3> const& values,
                       std::array<unsigned int, 3> const& flags = {{0u, 0u, 0u}}) {
    int const e = static_cast<int>(desc.elements.size());
    vorn_sandbox::ElementDesc element;
    element.id = e;
    element.face = face;
    for (int j = 0; j < 3; ++j) {
        int const node = static_cast<int>(desc.nodes.size());
        desc.nodes.push_back({{1.0 * e + 0.25 * j, 0.5 * j, 0.0}});
        element.nodes[j] = node;
        desc.entries.push_back(
            {node, face, node + 1, flags[j], vorn_sandbox::ResultDesc{3, values[j]}});
    }
    desc.elements.push_back(element);
    return e;
}

/// The entry index of node `node` of element `element` made by `AddTriangle`.
inline int EntryIndex(int element, int node) {
    return 3 * element + node;
}

/// Sets the thickness of node `node` of element `element` made by `AddTriangle`.
inline void SetThickness(QX_THICKNESS_data_s* record, int element, int node, double thickness) {
    vorn_sandbox::EntryAt(record, EntryIndex(element, node))->result->thickness = thickness;
}

/// The face's mesh tag; 0 when it has none or is not mapped.
inline unsigned int MeshOf(QX_THICKNESS_data_s* record, unsigned int face) {
    QX_FACE_MESH_INFO_s const* info = vorn_sandbox::FaceInfo(record, face);
    return info ? info->mesh_tag : 0u;
}

/// The render mesh of the face's mesh as the sandbox shows it, or none.
inline std::optional<vorn_sandbox::RenderView> RenderOf(QX_THICKNESS_data_s* record,
                                                        unsigned int face) {
    std::optional<vorn_sandbox::ObjectView> mesh = vorn_sandbox::View(MeshOf(record, face));
    if (!mesh) return std::nullopt;
    return mesh->render;
}

/// The tag of the decoration the face's render mesh shows; 0 when none.
inline unsigned int DecorOf(QX_THICKNESS_data_s* record, unsigned int face) {
    std::optional<vorn_sandbox::RenderView> render = RenderOf(record, face);
    return render ? render->decor : 0u;
}

/// The tag of the face's render mesh's second decoration object; 0 when none.
inline unsigned int AuxDecorOf(QX_THICKNESS_data_s* record, unsigned int face) {
    std::optional<vorn_sandbox::RenderView> render = RenderOf(record, face);
    return render ? render->aux_decor : 0u;
}

/// The face mesh's render mesh object, for tests that change what it shows; null when none.
inline KRV::CaeFem::RendMesh* RendMeshOf(QX_THICKNESS_data_s* record, unsigned int face) {
    void* mesh = TAG_ask_pointer_of_tag(MeshOf(record, face));
    return mesh ? static_cast<KRV::CaeFem::TransMesh*>(mesh)->GetRendMesh() : nullptr;
}

/// The values that decoration `decor` holds for display element `elem`; empty when none.
inline std::vector<double> DecorValues(unsigned int decor, unsigned int elem) {
    std::optional<vorn_sandbox::ObjectView> view = vorn_sandbox::View(decor);
    if (!view) return {};
    for (vorn_sandbox::DecorEntry const& entry : view->entries) {
        if (entry.elem == elem) return entry.values;
    }
    return {};
}

/// Live decorations, ascending by tag.
inline std::vector<unsigned int> LiveDecorations() {
    std::vector<unsigned int> tags;
    for (unsigned int tag : vorn_sandbox::LiveTags()) {
        std::optional<vorn_sandbox::ObjectView> view = vorn_sandbox::View(tag);
        if (view && view->kind == vorn_sandbox::Kind::Decoration) tags.push_back(tag);
    }
    return tags;
}

/// The value with its sign bit spelled out, since -0.0 and +0.0 print alike.
inline std::string ShowValue(double value) {
    std::ostringstream out;
    out << std::setprecision(17) << value;
    if (std::signbit(value)) out << " (sign bit set)";
    return out.str();
}

/// Expects decoration `decor` to hold, in the face map's order, one entry per element of `face`:
/// the element's display element, its node face entries' display nodes and the values
/// `values[i]`, told apart by their sign bits. The record must come from `AddTriangle`.
inline void ExpectFaceDecoration(QX_THICKNESS_data_s* record, unsigned int face, unsigned int decor,
                                 std::vector<std::array<double, 3>> const& values) {
    SCOPED_TRACE("decoration " + std::to_string(decor) + " of face " + std::to_string(face));
    std::optional<vorn_sandbox::ObjectView> view = vorn_sandbox::View(decor);
    ASSERT_TRUE(view.has_value()) << "no live decoration";
    ASSERT_EQ(view->kind, vorn_sandbox::Kind::Decoration);
    EXPECT_EQ(view->scale, 1.0);
    QX_FACE_MESH_INFO_s const* info = vorn_sandbox::FaceInfo(record, face);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->elem_count, static_cast<int>(values.size()));
    ASSERT_EQ(view->entries.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        int const e = info->elems[i];
        vorn_sandbox::DecorEntry const& entry = view->entries[i];
        SCOPED_TRACE("entry " + std::to_string(i) + ", element " + std::to_string(e));
        EXPECT_EQ(entry.elem, record->elements[e].face_elem_tag);
        ASSERT_EQ(entry.nodes.size(), 3u);
        ASSERT_EQ(entry.values.size(), 3u);
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(entry.nodes[j],
                      vorn_sandbox::EntryAt(record, EntryIndex(e, j))->face_node_tag)
                << "node " << j;
            EXPECT_TRUE(SameBits(entry.values[j], values[i][j]))
                << "node " << j << ": " << ShowValue(entry.values[j]) << ", expected "
                << ShowValue(values[i][j]);
        }
    }
}

}  // namespace color_plot
}  // namespace vorn_test
