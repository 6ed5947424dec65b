// The exported entry points of libvorn_cae, the thickness display library: filler mesh, range mesh,
// colour plot set-up and colour plot update. The host finds them by their plain names.
//
// Every entry point works on the caller's thickness record, runs to its end on the caller's thread
// and reports nothing back. Exceptions that the host throws while a display mesh is built or styled
// are handled inside the library (the half-built mesh is logged for deletion); an exception thrown
// by the thickness-analysis library's own operations or by a colour step reaches the caller.
//
// For every record, however far outside its callers' limits, the entry points read and write
// only inside the record's arrays (`elements` up to `element_count`, a node's position only when
// the node has an entry) and never overflow: display labels (node and element labels plus
// `node_count`, `element_count`, `elem_label_base`, ids and positions) wrap as the host's 32-bit
// labels do, and `start` and `ranges` are compared in 64 bits. An element node outside the node
// table has no entry for any face, so it counts as a node without an entry; an element whose face
// is not in the face table is built, selected and coloured with that face's entries wherever a
// listed face names it.
#pragma once

#include "qx_thickness.h"

#if defined(_WIN32)
#if defined(VORN_CAE_BUILD)
#define VORN_CAE_API __declspec(dllexport)
#else
#define VORN_CAE_API __declspec(dllimport)
#endif
#else
#define VORN_CAE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/// Builds the quadrilateral filler mesh from `record->filler`, colours every element by its
/// thickness and shows it. Always returns 0; `filler.mesh_tag` tells the outcome: non-zero after a
/// successful build, 0 after a failed one, unchanged when the build stopped at its checks (owner
/// tag 0, no work or root part) or the host made no mesh; an unchanged non-zero tag is
/// shown again, and coloured again when `owner_tag` is non-zero.
/// Bad input: a null record, or a filler block with no nodes, no elements or null arrays: nothing
/// happens. A negative element count builds an empty mesh. An element whose node index is not
/// below `filler.node_count` fails the build as a host error does (the mesh is rolled back).
VORN_CAE_API int QX_CreateFillerMeshDriver(QX_THICKNESS_data_s* record);

/// Selects the elements of the listed faces that lie within `lower`..`upper` (mode 0) or within the
/// ranges `range_min[k]`..`range_max[k]` for k from 12 - `start` to `ranges` - 1 (any other mode),
/// builds them into one triangle mesh, colours it and shows it. The two range lists are allocated
/// once, with `element_count` entries, and reused by every later call.
/// Calls outside the caller's limits are handled safely:
/// - a null record: nothing happens;
/// - a null `face_tags` or a `face_tag_count` of 0 or less: an empty list for the property passes;
///   the selection calls still happen with the arguments as given;
/// - face tags that the face map does not know: skipped by the property passes, handed on to the
///   selection unchanged;
/// - `start` above 12: the first range is range 0; `start` at or below 12 - `ranges`: no range
///   is read, whatever the lists hold;
/// - a mode other than 0 with a null `range_min` or `range_max`, or `ranges` of 0 or less: no
///   selection call, so nothing is selected and nothing is built;
/// - `element_count` below 1 while no range lists exist: none are allocated and the selection gets
///   a null list;
/// - a selected element index outside `elements`, or a node without an entry for its element's
///   face: the build fails as a host error does (the mesh is rolled back) and colours nothing.
VORN_CAE_API void QX_create_range_mesh_driver(QX_THICKNESS_data_s* record, int face_tag_count,
                                              unsigned int* face_tags, int mode, double lower,
                                              double upper, int ranges, double* range_min,
                                              double* range_max, int start);

/// Builds the display mesh of every face that has none yet, sizes `plot_result` for
/// `plot_element_total` slots of 3 nodes (releasing what it held first) and puts a fresh colour
/// decoration on every face mesh, logging the old ones for deletion.
/// Bad input: a null record: nothing happens. A null face table: no face is built or coloured.
/// A negative `plot_element_total` allocates nothing (`plot_capacity` 0). A face with more
/// elements than `plot_capacity` is not coloured: nothing is written, logged or made for it.
/// An element index outside `elements`, or a node without an entry for the face, fails that
/// face's build as a host error does.
VORN_CAE_API void QX_setup_color_plot_data(QX_THICKNESS_data_s* record);

/// Recomputes every face's values and writes those that changed by more than 1e-10 (or are not a
/// number on either side) into the face decorations, where a decoration holds a value. Runs only
/// while `plot_active` is 1. Bad input: a null record or a null face table: nothing happens. A face
/// with more elements than `plot_capacity` is neither recomputed nor compared; an update before
/// any set-up writes nothing.
VORN_CAE_API void QX_UpdateColorPlotData(QX_THICKNESS_data_s* record);

#ifdef __cplusplus
}
#endif
