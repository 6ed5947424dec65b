// Thickness records and range lists shaped for the range mesh, range colour plot and interface
// tests: triangles on a few faces with one node face entry per node and face, and range lists
// with a guard value in front of their first entry.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/sandbox_host.h"
#include "thickness/thickness_stand_in.h"

namespace vorn_test::range {

/// One analysis triangle of a test record.
struct TestTri {
    unsigned int face = 0;
    std::array<int, 3> nodes = {0, 0, 0};
    double thickness = 0.0;  ///< the element's own (valid) result
    std::optional<int> id;   ///< default: its position
};

/// A record description with the index of every node face entry in it.
struct TestRecord {
    vorn_sandbox::RecordDesc desc;
    std::map<std::pair<int, unsigned int>, int> entry_index;  ///< (node, face) -> entry

    /// Index into `desc.entries` of the entry of `node` for `face`; -1 when there is none.
    int Entry(int node, unsigned int face) const {
        auto found = entry_index.find({node, face});
        return found == entry_index.end() ? -1 : found->second;
    }
};

/// Node positions for `count` nodes, every coordinate distinct.
inline std::vector<QX_NODE_POINT_s> TestNodes(int count) {
    std::vector<QX_NODE_POINT_s> nodes(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        nodes[static_cast<std::size_t>(i)] = {{1.0 + i, 0.5 * i - 3.0, 0.25 + 0.125 * i}};
    return nodes;
}

/// A record of `tris`. Every node that a triangle uses gets one entry per face it lies on, in
/// order of first use, labelled node + 1 and carrying a valid result of 1.0 + entry index / 100,
/// so that every node value tells which entry it came from.
inline TestRecord MakeTriangles(std::vector<TestTri> const& tris) {
    TestRecord record;
    int node_total = 0;
    for (std::size_t k = 0; k < tris.size(); ++k) {
        TestTri const& tri = tris[k];
        vorn_sandbox::ElementDesc element;
        element.id = tri.id.value_or(static_cast<int>(k));
        element.face = tri.face;
        for (int j = 0; j < 3; ++j) {
            int node = tri.nodes[static_cast<std::size_t>(j)];
            element.nodes[j] = node;
            node_total = std::max(node_total, node + 1);
            if (record.Entry(node, tri.face) >= 0) continue;
            vorn_sandbox::EntryDesc entry;
            entry.node = node;
            entry.face = tri.face;
            entry.label = node + 1;
            entry.result = {1, 1.0 + static_cast<double>(record.desc.entries.size()) / 100.0};
            record.entry_index[{node, tri.face}] = static_cast<int>(record.desc.entries.size());
            record.desc.entries.push_back(entry);
        }
        element.result = vorn_sandbox::ResultDesc{0, tri.thickness};
        record.desc.elements.push_back(element);
    }
    record.desc.nodes = TestNodes(node_total);
    return record;
}

/// Thickness of element k of the strip: inside range k of `RangeLists` and of no other.
inline double StripThickness(int k) {
    return 10.5 + k;
}

/// Twelve triangles in a strip, element k over nodes k, k+1, k+2 with thickness
/// `StripThickness(k)`; elements 0 to 5 lie on `face_a`, 6 to 11 on `face_b` (nodes 6 and 7 lie
/// on both).
inline TestRecord StripOfTwelve(unsigned int face_a, unsigned int face_b) {
    std::vector<TestTri> tris;
    for (int k = 0; k < 12; ++k)
        tris.push_back({k < 6 ? face_a : face_b, {k, k + 1, k + 2}, StripThickness(k), {}});
    return MakeTriangles(tris);
}

/// Twelve thickness ranges, range k from 10 + k to 10.75 + k, each list preceded by a guard
/// value that no range holds, so that a read below the lists shows in the selection calls.
struct RangeLists {
    static constexpr double kGuardMin = -777.0;
    static constexpr double kGuardMax = -888.0;

    RangeLists() : min_store(13), max_store(13) {
        min_store[0] = kGuardMin;
        max_store[0] = kGuardMax;
        for (int k = 0; k < 12; ++k) {
            min_store[static_cast<std::size_t>(k) + 1] = Min(k);
            max_store[static_cast<std::size_t>(k) + 1] = Max(k);
        }
    }
    RangeLists(RangeLists const&) = delete;
    RangeLists& operator=(RangeLists const&) = delete;

    static double Min(int k) { return 10.0 + k; }
    static double Max(int k) { return 10.75 + k; }

    double* min() { return min_store.data() + 1; }
    double* max() { return max_store.data() + 1; }

    std::vector<double> min_store;
    std::vector<double> max_store;
};

/// Face tags as the trace lists them.
inline std::vector<std::int64_t> TagList(std::vector<unsigned int> const& tags) {
    return std::vector<std::int64_t>(tags.begin(), tags.end());
}

}  // namespace vorn_test::range
