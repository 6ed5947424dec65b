// Shared pieces of the mesh build suites: the small records they build (two triangles of one face
// sharing an edge, a second face meeting them, two quadrilateral filler elements sharing an edge).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

namespace vorn_test {

/// The objects a mesh build test hands to the plug-in besides the two parts of the fixture.
struct MeshTags {
    unsigned int owner = 0;       ///< `owner_tag` of the record: fallback owner of filler and range
    unsigned int face = 0;        ///< face F: elements 0 and 1
    unsigned int other_face = 0;  ///< face G: element 2, meeting F at nodes 1 and 2
    unsigned int empty_face = 0;  ///< face E: in the face table and map, without elements
    unsigned int rm_part = 0;  ///< a part that tests may make the rm part of the work or root part
};

/// Makes the objects of `MeshTags` in the sandbox's database.
inline MeshTags AddMeshObjects() {
    MeshTags tags;
    tags.owner = vorn_sandbox::AddObject(vorn_sandbox::Kind::Object);
    tags.face = vorn_sandbox::AddObject(vorn_sandbox::Kind::Face);
    tags.other_face = vorn_sandbox::AddObject(vorn_sandbox::Kind::Face);
    tags.empty_face = vorn_sandbox::AddObject(vorn_sandbox::Kind::Face);
    tags.rm_part = vorn_sandbox::AddObject(vorn_sandbox::Kind::Part);
    return tags;
}

// Triangle record. Node positions are uneven so that a swapped or shifted coordinate shows.
constexpr double kTrianglePoints[5][3] = {
    {0.5, 1.25, -2.0}, {3.0, 1.0, 0.25}, {1.0, 4.0, 1.0}, {4.5, 3.5, -1.0}, {2.0, -3.0, 0.75}};
constexpr int kTriangleIds[3] = {7, 3, 20};
/// Node face entries in record order: nodes 0 to 3 on F, then nodes 1, 2 and 4 on G.
constexpr int kEntryNode[7] = {0, 1, 2, 3, 1, 2, 4};
constexpr int kEntryLabel[7] = {12, 13, 14, 15, 16, 17, 18};
constexpr int kRangeNodeBase = 300;

/// Index of the entry of `node` on face F (nodes 0 to 3) or on face G (nodes 1, 2 and 4).
inline int EntryIndex(int node, bool on_other_face) {
    if (!on_other_face) return node;
    return node == 1 ? 4 : node == 2 ? 5 : 6;
}

/// Elements 0 {0,1,2} (id 7) and 1 {1,3,2} (id 3) on F share nodes 1 and 2; element 2 {1,4,2}
/// (id 20) on G meets F at nodes 1 and 2, with entries of its own; face E has no elements.
inline RecordDesc TriangleRecord(MeshTags const& tags) {
    RecordDesc desc;
    desc.owner_tag = tags.owner;
    desc.node_count = kRangeNodeBase;
    for (auto const& p : kTrianglePoints)
        desc.nodes.push_back(QX_NODE_POINT_s{{p[0], p[1], p[2]}});
    unsigned int const faces[3] = {tags.face, tags.face, tags.other_face};
    int const nodes[3][3] = {{0, 1, 2}, {1, 3, 2}, {1, 4, 2}};
    for (int e = 0; e < 3; ++e) {
        vorn_sandbox::ElementDesc element;
        element.id = kTriangleIds[e];
        element.face = faces[e];
        for (int j = 0; j < 3; ++j)
            element.nodes[j] = nodes[e][j];
        element.result = vorn_sandbox::ResultDesc{0, 1.0 + e};
        desc.elements.push_back(element);
    }
    for (int i = 0; i < 7; ++i) {
        vorn_sandbox::EntryDesc entry;
        entry.node = kEntryNode[i];
        entry.face = i < 4 ? tags.face : tags.other_face;
        entry.label = kEntryLabel[i];
        entry.result = vorn_sandbox::ResultDesc{0, 2.0};
        desc.entries.push_back(entry);
    }
    desc.faces = std::vector<unsigned int>{tags.face, tags.other_face, tags.empty_face};
    desc.face_elements[tags.empty_face] = {};
    return desc;
}

// Filler record: elements {0,1,2,3} and {1,4,5,2} share nodes 1 and 2.
constexpr unsigned int kFillerLabelBase = 40;
constexpr unsigned int kFillerNodeLabel[6] = {21, 22, 23, 24, 25, 26};
constexpr double kFillerPoints[6][3] = {{0.0, 0.0, 0.5},  {2.0, 0.25, 0.5}, {2.0, 2.0, 1.5},
                                        {-0.5, 2.0, 1.0}, {4.0, 0.0, -1.0}, {4.25, 2.5, 0.0}};
constexpr double kFillerThickness[2] = {2.5, 4.0};

inline RecordDesc FillerRecord(MeshTags const& tags) {
    RecordDesc desc;
    desc.owner_tag = tags.owner;
    vorn_sandbox::FillerDesc filler;
    filler.elem_label_base = kFillerLabelBase;
    for (int k = 0; k < 6; ++k) {
        vorn_sandbox::FillerNodeDesc node;
        node.label = kFillerNodeLabel[k];
        for (int c = 0; c < 3; ++c)
            node.xyz[c] = kFillerPoints[k][c];
        filler.nodes.push_back(node);
    }
    int const nodes[2][4] = {{0, 1, 2, 3}, {1, 4, 5, 2}};
    for (int e = 0; e < 2; ++e) {
        vorn_sandbox::FillerElementDesc element;
        for (int j = 0; j < 4; ++j)
            element.nodes[j] = nodes[e][j];
        element.thickness = kFillerThickness[e];
        filler.elements.push_back(element);
    }
    desc.filler = filler;
    return desc;
}

/// The position of an object as a comparable triple.
inline std::array<double, 3> Xyz(double const* xyz) {
    return {xyz[0], xyz[1], xyz[2]};
}

}  // namespace vorn_test
