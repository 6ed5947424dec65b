// Lookups in the thickness record through the thickness-analysis library, shared by the builds
// and the colour steps.
#pragma once

#include "qx_thickness.h"

namespace vorn_cae {

/// The face map's info for `face_tag`, or null when the face is not mapped.
inline QX_FACE_MESH_INFO_s* FindFaceInfo(QX_THICKNESS_data_s* record, unsigned int face_tag) {
    QX_FACE_MESH_INFO_s* info = nullptr;
    if (!QX_find_key(record->face_map, &face_tag, &info)) return nullptr;
    return info;
}

/// The entry of node `node` for face `face_tag`, or null when it has none.
inline QX_NODE_FACE_ENTRY_s* NodeFaceEntry(QX_THICKNESS_data_s* record, int node,
                                           unsigned int face_tag) {
    QX_NODE_FACE_ENTRY_s* entry = nullptr;
    QX_node_get_node_face_entry(record, node, face_tag, &entry);
    return entry;
}

}  // namespace vorn_cae
