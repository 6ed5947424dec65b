// Declarations of the thickness-analysis library: the thickness record, the element-node result
// record, and the library's lookups, properties, range selection, colours, update and display
// switch.
#pragma once

#include <cstddef>
#include <type_traits>

#if defined(_WIN32)
#if defined(QX_THICKNESS_BUILD)
#define QX_THICKNESS_API __declspec(dllexport)
#else
#define QX_THICKNESS_API __declspec(dllimport)
#endif
#else
#define QX_THICKNESS_API __attribute__((visibility("default")))
#endif

namespace KRV {
/// Map from a face tag to that face's `QX_FACE_MESH_INFO_s`; searched with `QX_find_key`.
class QXIntToPtrMap;
}  // namespace KRV

/// One value per node of every element of one display mesh, with the element and node identities a
/// colour decoration needs. Arrays come from `SM_calloc`; `QX_free_fringe_plot_thickness_data`
/// releases them.
struct ZD_SF_mesh_elem_node_result_s {
    unsigned int mesh_tag;     ///< the display mesh the data belongs to; 0 while none
    int elem_count;            ///< number of elements described
    int* elem_labels;          ///< per element: its display label
    unsigned int* elem_tags;   ///< per element: tag of its display element
    int* node_counts;          ///< per element: number of nodes (3 or 4)
    int** node_labels;         ///< per element: its node labels
    unsigned int** node_tags;  ///< per element: tags of its display nodes
    double** values;           ///< per element: the values at its nodes, in node order
};

/// A thickness result: of a node on one face, or of a whole element.
struct QX_THICKNESS_RESULT_s {
    int id;            ///< -1 when the result is not valid
    int sample_count;  ///< rays that contributed
    double thickness;
};

/// A node's entry for one face; a node on an edge between faces has one entry per face.
struct QX_NODE_FACE_ENTRY_s {
    unsigned int flags;             ///< 0x200 and 0x400 mark the node for the sign rule
    unsigned int face_node_tag;     ///< display node in the face mesh, 0 until made
    unsigned int range_node_tag;    ///< display node in the range mesh, 0 until made
    int label;                      ///< the node's label
    QX_THICKNESS_RESULT_s* result;  ///< the node's thickness result on this face; never null
    // Members of the thickness-analysis library alone.
    int node;               ///< the node index
    unsigned int face_tag;  ///< the face
};

/// An entry of the face table.
struct QX_FACE_ENTRY_s {
    unsigned int face_tag;  ///< an analysed face
    unsigned int props;     ///< face properties (the thickness-analysis library's)
};

/// What the face map holds for one face.
struct QX_FACE_MESH_INFO_s {
    unsigned int face_tag;  ///< the face
    unsigned int mesh_tag;  ///< the face's display mesh, 0 while none
    int elem_count;         ///< number of elements of the face
    int* elems;             ///< their indices into `elements`
};

/// One triangle of the analysis.
struct QX_ELEMENT_s {
    int id;                         ///< the element's number
    unsigned int face_elem_tag;     ///< its display element in its face mesh
    unsigned int flags;             ///< 0x200000 exempts it from the sign flip
    unsigned int face_tag;          ///< the face it lies on
    int nodes[3];                   ///< node indices
    QX_THICKNESS_RESULT_s* result;  ///< its own result; may be null
    unsigned int props;             ///< element properties (the thickness-analysis library's)
};

/// A node position.
struct QX_NODE_POINT_s {
    double xyz[3];
};

struct QX_FILLER_NODE_s {
    unsigned int label;
    unsigned int tag;  ///< its display node, 0 until made
    double xyz[3];
};

struct QX_FILLER_ELEMENT_s {
    unsigned int kind;  ///< the thickness-analysis library's
    unsigned int tag;   ///< its display element, written when made
    int nodes[4];       ///< indices into the filler nodes
    double thickness;   ///< one value for the whole quadrilateral
};

/// The filler nodes and quadrilaterals.
struct QX_FILLER_data_s {
    unsigned int mesh_tag;         ///< the filler mesh, 0 when none
    unsigned int source;           ///< the thickness-analysis library's
    unsigned int elem_label_base;  ///< filler element labels are base + position + 1
    unsigned int node_count;
    QX_FILLER_NODE_s* nodes;
    int elem_count;
    QX_FILLER_ELEMENT_s* elems;
};

struct QX_THICKNESS_store_s;

/// Everything the thickness analysis and the display library exchange. The thickness-analysis
/// library allocates, fills and releases it.
struct QX_THICKNESS_data_s {
    unsigned int
        owner_tag;  ///< fallback owner of filler and range meshes, owner of their decorations
    unsigned int calc_mode;                     ///< the sign rule applies only while 0 or 1
    int plot_active;                            ///< the face colour plot update runs only while 1
    int sign_enabled;                           ///< 1 switches the sign rule on
    int sign_mode;                              ///< values are flipped only when 1
    ZD_SF_mesh_elem_node_result_s plot_result;  ///< colour data of face plots and range mesh
    unsigned int range_mesh_tag;                ///< the range mesh, 0 when none
    int range_count;                            ///< elements in the range mesh
    int* range_elements;            ///< selected element indices; `element_count` entries
    unsigned int* range_elem_tags;  ///< display elements of the range mesh, parallel to it
    int node_count;                 ///< added to every node label of the range mesh
    int face_count;                 ///< entries in `faces`
    QX_FACE_ENTRY_s* faces;         ///< the face table
    KRV::QXIntToPtrMap* face_map;   ///< face tag to `QX_FACE_MESH_INFO_s`
    int plot_element_total;         ///< element slots the face colour plots need
    int plot_capacity;              ///< element slots allocated in `plot_result`
    QX_NODE_POINT_s* node_points;   ///< node positions by node index
    int element_count;              ///< analysis elements; size of the range lists
    QX_ELEMENT_s* elements;         ///< the analysis elements
    QX_FILLER_data_s filler;
    ZD_SF_mesh_elem_node_result_s filler_result;  ///< colour data of the filler mesh
    // Members of the thickness-analysis library alone.
    int node_point_count;         ///< entries in `node_points`
    QX_THICKNESS_store_s* store;  ///< node face entries, results and properties
};

// The members the display library uses keep their types.
static_assert(std::is_same<decltype(QX_THICKNESS_data_s::owner_tag), unsigned int>::value, "");
static_assert(std::is_same<decltype(QX_THICKNESS_data_s::calc_mode), unsigned int>::value, "");
static_assert(
    std::is_same<decltype(QX_THICKNESS_data_s::plot_result), ZD_SF_mesh_elem_node_result_s>::value,
    "");
static_assert(std::is_same<decltype(QX_THICKNESS_data_s::range_elements), int*>::value, "");
static_assert(std::is_same<decltype(QX_THICKNESS_data_s::range_elem_tags), unsigned int*>::value,
              "");
static_assert(std::is_same<decltype(QX_THICKNESS_data_s::face_map), KRV::QXIntToPtrMap*>::value,
              "");
static_assert(std::is_same<decltype(QX_THICKNESS_data_s::plot_capacity), int>::value, "");
static_assert(std::is_same<decltype(QX_THICKNESS_data_s::filler), QX_FILLER_data_s>::value, "");
static_assert(std::is_same<decltype(QX_ELEMENT_s::nodes), int[3]>::value, "");
static_assert(std::is_same<decltype(QX_FILLER_ELEMENT_s::nodes), int[4]>::value, "");
static_assert(std::is_same<decltype(QX_FILLER_data_s::node_count), unsigned int>::value, "");
static_assert(std::is_same<decltype(ZD_SF_mesh_elem_node_result_s::values), double**>::value, "");
static_assert(
    offsetof(QX_THICKNESS_data_s, owner_tag) < offsetof(QX_THICKNESS_data_s, plot_result) &&
        offsetof(QX_THICKNESS_data_s, plot_result) <
            offsetof(QX_THICKNESS_data_s, range_mesh_tag) &&
        offsetof(QX_THICKNESS_data_s, node_count) < offsetof(QX_THICKNESS_data_s, face_map) &&
        offsetof(QX_THICKNESS_data_s, face_map) < offsetof(QX_THICKNESS_data_s, elements) &&
        offsetof(QX_THICKNESS_data_s, elements) < offsetof(QX_THICKNESS_data_s, filler_result),
    "record order");
static_assert(offsetof(QX_FILLER_data_s, elem_label_base) == 8,
              "one 32-bit member before the base");

/// Looks the face tag at `face` up in `map`; on success stores the face's
/// `QX_FACE_MESH_INFO_s*` at `info_out` and returns true. A null map finds nothing.
QX_THICKNESS_API bool QX_find_key(KRV::QXIntToPtrMap* const& map, void* face, void* info_out);

/// Stores at `entry_out` the entry of node `node` for face `face`, or null when the node has
/// none (or the index is out of range).
QX_THICKNESS_API void QX_node_get_node_face_entry(QX_THICKNESS_data_s* record, int node,
                                                  unsigned int face,
                                                  QX_NODE_FACE_ENTRY_s** entry_out);

/// Switches element property `prop` to `value` for the `count` elements listed.
QX_THICKNESS_API void QX_elem_set_prop_on_off(QX_THICKNESS_data_s* record, int count,
                                              int const* elems, int prop, int value);

/// Switches face property `prop` to `value` for the `count` faces listed.
QX_THICKNESS_API void QX_face_set_prop_on_off(QX_THICKNESS_data_s* record, int count,
                                              unsigned int const* faces, int prop, int value);

/// Appends to `found_elems`, behind the first `*found` entries, the elements of the listed faces
/// whose thickness t has lower <= t <= upper and range_min <= t <= range_max and whose property 64
/// is off, switches property 64 on for each, and raises `*found` by their number.
QX_THICKNESS_API void QX_get_elements_in_range(QX_THICKNESS_data_s* record, int face_count,
                                               unsigned int* faces, double lower, double upper,
                                               double range_min, double range_max, int* found,
                                               int* found_elems);

/// Prepares the `range_node_tag` members of the listed elements' node face entries for a new range
/// mesh.
QX_THICKNESS_API void QX_init_range_mesh_nodetags(QX_THICKNESS_data_s* record, int count,
                                                  int const* elems);

/// Puts the node information for the face meshes in place.
QX_THICKNESS_API void QX_assign_mesh_nodes_info(QX_THICKNESS_data_s* record);

/// Releases the arrays of `slots` element slots of `result` and its top-level arrays, and leaves
/// the pointers null. 0 slots and null arrays are accepted.
QX_THICKNESS_API void QX_free_fringe_plot_thickness_data(int slots,
                                                         ZD_SF_mesh_elem_node_result_s* result);

/// The host colour index for the thickness colour number `n`: 15, 8 or 1.
QX_THICKNESS_API int QX_GetNewColorIndex(int n);

/// Carries out the deletions logged with `UPDATE_log_entity_to_delete`.
QX_THICKNESS_API int QX_UPDATE_do_update();

/// Shows (1, 1) or hides (0, 0) the mesh; tag 0 is accepted and does nothing.
QX_THICKNESS_API void QX_turn_mesh_display_onff(unsigned int mesh_tag, int on, int flag);
