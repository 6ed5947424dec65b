// The thickness-analysis stand-in's own interface: build a thickness record from a compact
// description, inspect what the stand-in keeps (properties, display switches), and release the
// record with everything in it. Used by tests, the scenario runner, the benchmarks and the fuzzers.
//
// How the stand-in's operations behave where the library leaves it open:
// - every face of the face table starts with face property 2 on (its display mesh is due);
//   elements start with no property;
// - `QX_get_elements_in_range` skips unmapped faces and element indices out of range, never writes
//   more than `element_count` entries, and takes a null face or output list as empty;
// - `QX_GetNewColorIndex(n)` is 100 + n; `QX_UPDATE_do_update` returns 0;
// - `QX_turn_mesh_display_onff` records any non-zero tag, whether or not it names a mesh;
// - `QX_node_get_node_face_entry` finds no entry of a node outside the node table.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qx_thickness.h"

#if defined(_WIN32)
#if defined(VORN_SANDBOX_THICKNESS_BUILD)
#define VORN_SANDBOX_THICKNESS_API __declspec(dllexport)
#else
#define VORN_SANDBOX_THICKNESS_API __declspec(dllimport)
#endif
#else
#define VORN_SANDBOX_THICKNESS_API __attribute__((visibility("default")))
#endif

namespace vorn_sandbox {

struct ResultDesc {
    int id = 0;  ///< -1: not valid
    double thickness = 0.0;
};

struct ElementDesc {
    int id = 0;
    unsigned int face = 0;
    int nodes[3] = {0, 0, 0};
    unsigned int flags = 0;
    std::optional<ResultDesc> result;  ///< the element's own result; none gives a null pointer
};

struct EntryDesc {
    int node = 0;
    unsigned int face = 0;
    int label = 0;
    unsigned int flags = 0;
    ResultDesc result;  ///< every entry carries a result
};

struct FillerNodeDesc {
    unsigned int label = 0;
    double xyz[3] = {0, 0, 0};
};

struct FillerElementDesc {
    int nodes[4] = {0, 0, 0, 0};
    double thickness = 0.0;
};

struct FillerDesc {
    unsigned int elem_label_base = 0;
    std::vector<FillerNodeDesc> nodes;
    std::vector<FillerElementDesc> elements;
};

/// A whole record. Faces, elements and entries are given by tag and index; the builder makes the
/// face table, the face map and the node face entry index from them.
struct RecordDesc {
    unsigned int owner_tag = 0;
    unsigned int calc_mode = 0;
    int plot_active = 1;
    int sign_enabled = 0;
    int sign_mode = 0;
    int node_count = 0;
    std::optional<int> element_count;       ///< default: the number of elements
    std::optional<int> plot_element_total;  ///< default: the number of elements
    std::vector<QX_NODE_POINT_s> nodes;
    std::vector<ElementDesc> elements;
    std::vector<EntryDesc> entries;
    /// The face table in order; default: the distinct faces of the elements in order of first use.
    std::optional<std::vector<unsigned int>> faces;
    /// Per face its element indices; a face not listed gets its elements in element order.
    std::map<unsigned int, std::vector<int>> face_elements;
    /// Faces of the face table left out of the face map.
    std::vector<unsigned int> unmapped_faces;
    std::optional<FillerDesc> filler;
};

/// What keeps a description from being laid out as a record: where (a place such as
/// `entries[3].node`) and why.
struct LayoutFault {
    std::string place;
    std::string what;
};

/// The first thing in `desc` that no record can hold, or none. A record keeps its node face
/// entries by node, so an entry's node must lie in `nodes`; its `elements` array holds
/// `element_count` elements, so the count may not exceed the elements described. Everything else
/// a caller may break (element nodes and face element indices out of range, elements of faces
/// that the face table lacks, nodes without entries, two entries of a node for one face, filler
/// indices) is laid out as described, for the display library to meet. Linear in the size of
/// `desc`.
VORN_SANDBOX_THICKNESS_API std::optional<LayoutFault> FindLayoutFault(RecordDesc const& desc);

/// A record built from `desc`, owned by the stand-in until `ReleaseRecord`. `desc` must have no
/// `FindLayoutFault`; nothing else is checked. Of two entries of one node for one face, the
/// first described is the one found. Arrays of the record are allocated with `SM_calloc`.
VORN_SANDBOX_THICKNESS_API QX_THICKNESS_data_s* BuildRecord(RecordDesc const& desc);

/// Releases the record and everything in it, including the arrays the display library allocated
/// (`plot_result` with `plot_capacity` slots, `filler_result` with its `elem_count`, the range
/// lists). Null is accepted.
VORN_SANDBOX_THICKNESS_API void ReleaseRecord(QX_THICKNESS_data_s* record);

/// The node face entry made from `desc.entries[index]`, or null.
VORN_SANDBOX_THICKNESS_API QX_NODE_FACE_ENTRY_s* EntryAt(QX_THICKNESS_data_s* record, int index);
VORN_SANDBOX_THICKNESS_API int EntryCount(QX_THICKNESS_data_s const* record);

/// The face map's info for `face`, or null when the face is not mapped.
VORN_SANDBOX_THICKNESS_API QX_FACE_MESH_INFO_s* FaceInfo(QX_THICKNESS_data_s* record,
                                                         unsigned int face);

/// Element property `prop` of element `index` (set by `QX_elem_set_prop_on_off` and the range
/// selection), and face property `prop` of `face` (`QX_face_set_prop_on_off`). Properties are bits:
/// a property is on when all its bits are set.
VORN_SANDBOX_THICKNESS_API bool ElementProperty(QX_THICKNESS_data_s const* record, int index,
                                                int prop);
VORN_SANDBOX_THICKNESS_API bool FaceProperty(QX_THICKNESS_data_s const* record, unsigned int face,
                                             int prop);
VORN_SANDBOX_THICKNESS_API void SetFaceProperty(QX_THICKNESS_data_s* record, unsigned int face,
                                                int prop, int value);

/// How `QX_turn_mesh_display_onff` last switched the mesh: 1 shown, 0 hidden, -1 never switched.
/// The host's session holds the switches, so `vorn_sandbox::Reset` forgets them.
VORN_SANDBOX_THICKNESS_API int DisplayState(unsigned int mesh_tag);

}  // namespace vorn_sandbox
