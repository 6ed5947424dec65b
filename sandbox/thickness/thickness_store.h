// What the thickness-analysis stand-in keeps behind a record: node face entries with their index
// by node, the results, the face map and the face properties of faces outside the face table.
#pragma once

#if defined(_MSC_VER) && !defined(__clang__)
#include <xmmintrin.h>
#endif

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "qx_thickness.h"

namespace KRV {

/// Face tag to that face's mesh info, hashed.
class QXIntToPtrMap {
public:
    std::unordered_map<unsigned int, QX_FACE_MESH_INFO_s*> infos;
};

}  // namespace KRV

struct QX_THICKNESS_store_s {
    int element_slots = 0;  ///< entries of the `elements` array (`element_count` may differ)
    /// Node face entries grouped by node: those of node n are `entries[node_first[n]]` up to
    /// `node_first[n + 1]`, in the order described. A node has few entries (one per face it
    /// touches). `entry_results` runs parallel.
    std::vector<QX_NODE_FACE_ENTRY_s> entries;
    std::vector<QX_THICKNESS_RESULT_s> entry_results;
    std::vector<int> node_first;
    std::vector<int> position;  ///< where the entry described at each index is kept
    std::vector<QX_THICKNESS_RESULT_s> element_results;
    std::vector<QX_FACE_MESH_INFO_s> infos;
    std::vector<std::vector<int>> info_elems;
    KRV::QXIntToPtrMap face_map;
    std::unordered_map<unsigned int, int> face_position;  ///< face tag to face table position
    std::unordered_map<unsigned int, unsigned int> other_face_props;
};

namespace vorn_sandbox {

/// The entry of `node` for `face`, or null. Inline: the library's exported functions cannot
/// inline calls to each other.
inline QX_NODE_FACE_ENTRY_s* FindEntry(QX_THICKNESS_data_s* record, int node, unsigned int face) {
    if (!record || !record->store) return nullptr;
    QX_THICKNESS_store_s& store = *record->store;
    if (node < 0 || static_cast<std::size_t>(node) + 1 >= store.node_first.size()) return nullptr;
    QX_NODE_FACE_ENTRY_s* entry = store.entries.data() + store.node_first[node];
    QX_NODE_FACE_ENTRY_s* end = store.entries.data() + store.node_first[node + 1];
    for (; entry != end; ++entry) {
        if (entry->face_tag == face) return entry;
    }
    return nullptr;
}

/// Asks for the cache line of `address` to be fetched for reading; never faults. Call it in the
/// loop itself: GCC drops the hint when it sits in a function of its own that is not inlined.
inline void PrefetchForRead(void const* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address, 0, 3);
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
    _mm_prefetch(static_cast<char const*>(address), _MM_HINT_T0);
#else
    (void)address;
#endif
}

/// Where the properties of `face` are kept: its face table entry, or the store's side table.
unsigned int& FacePropsOf(QX_THICKNESS_data_s* record, unsigned int face);

/// Releases the arrays of `slots` slots and the six top-level arrays, without tracing.
void FreeResultArrays(int slots, ZD_SF_mesh_elem_node_result_s* result);

}  // namespace vorn_sandbox
