// The element-node thickness rule: one analysis element and its three node face entries in, the
// three values shown at its nodes out, with the sign rule and the element's marking.
#pragma once

#include <array>

#include "qx_thickness.h"

namespace vorn_cae {

/// The analysis options that decide the sign of displayed values.
struct SignOptions {
    int sign_enabled = 0;
    int sign_mode = 0;
    unsigned int calc_mode = 0;
};

/// The options of `record`.
inline SignOptions SignOptionsOf(QX_THICKNESS_data_s const& record) {
    return SignOptions{record.sign_enabled, record.sign_mode, record.calc_mode};
}

/// Whether values are flipped at all: `sign_enabled` 1, `sign_mode` 1, `calc_mode` 0 or 1.
bool SignRuleOn(SignOptions const& options);

/// Whether a node's entry marks its element for the sign flip: it exists, `sign_enabled` is 1,
/// `sign_mode` 0 or 1, `calc_mode` 0 or 1, and its flags carry 0x200 or 0x400.
bool EntryMarksElement(QX_NODE_FACE_ENTRY_s const* entry, SignOptions const& options);

/// The entries of an element's three nodes for one face, in node order; null where a node has
/// none.
using NodeEntries = std::array<QX_NODE_FACE_ENTRY_s const*, 3>;

/// The values shown at an element's three nodes, in node order.
using NodeValues = std::array<double, 3>;

/// The values of an element in a face mesh.
/// @param[in] element  the analysis element; its `flags` and `result` (may be null) are read
/// @param[in] entries  its nodes' entries for the face being filled
/// @param[in] options  the record's sign options
/// @return per node: the entry's result when valid, else an invalid entry result above -1.0, else
///   the element's valid result, else 0.0; inverted below 1e-10; flipped once more when the sign
///   rule is on, the element is marked (any of its entries marks it) and it lacks 0x200000. A node
///   without an entry gets 0.0, which is not to be shown.
NodeValues FaceNodeValues(QX_ELEMENT_s const& element, NodeEntries const& entries,
                          SignOptions const& options);

/// The values of an element in the range mesh: as `FaceNodeValues`, with `entries` those of the
/// element's own face, except that an invalid entry result is never used.
NodeValues RangeNodeValues(QX_ELEMENT_s const& element, NodeEntries const& entries,
                           SignOptions const& options);

}  // namespace vorn_cae
