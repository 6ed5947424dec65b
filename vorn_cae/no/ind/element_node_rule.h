// The element-node thickness rule: one analysis element and its three node face entries in, the
// three values shown at its nodes out, with the sign rule and the element's marking.
#pragma once

#include <array>
#include <cmath>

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

/// The entries of an element's three nodes for one face, in node order; null where a node has
/// none.
using NodeEntries = std::array<QX_NODE_FACE_ENTRY_s const*, 3>;

/// The values shown at an element's three nodes, in node order.
using NodeValues = std::array<double, 3>;

namespace element_node_rule {

inline constexpr unsigned int kSignMarkFlags = 0x200u | 0x400u;
inline constexpr unsigned int kNoSignFlipFlag = 0x200000u;
inline constexpr int kInvalidResult = -1;
// Values below this are shown with the opposite sign (0.0 included).
inline constexpr double kInversionThreshold = 1e-10;

inline bool CalcModeAllowsSign(unsigned int calc_mode) {
    return calc_mode == 0u || calc_mode == 1u;
}

}  // namespace element_node_rule

/// Whether values are flipped at all: `sign_enabled` 1, `sign_mode` 1, `calc_mode` 0 or 1 (as an
/// unsigned number).
inline bool SignRuleOn(SignOptions const& options) {
    return options.sign_enabled == 1 && options.sign_mode == 1 &&
           element_node_rule::CalcModeAllowsSign(options.calc_mode);
}

/// Whether a node's entry marks its element for the sign flip: it exists, `sign_enabled` is 1,
/// `sign_mode` 0 or 1, `calc_mode` 0 or 1, and its flags carry 0x200 or 0x400.
inline bool EntryMarksElement(QX_NODE_FACE_ENTRY_s const* entry, SignOptions const& options) {
    return entry != nullptr && options.sign_enabled == 1 &&
           (options.sign_mode == 1 || options.sign_mode == 0) &&
           element_node_rule::CalcModeAllowsSign(options.calc_mode) &&
           (entry->flags & element_node_rule::kSignMarkFlags) != 0;
}

namespace element_node_rule {

inline double FlipSignBit(double value) {
    return std::copysign(value, std::signbit(value) ? 1.0 : -1.0);
}

// The element's own result, the last resort of both variants.
inline double ElementValue(QX_ELEMENT_s const& element) {
    if (element.result != nullptr && element.result->id != kInvalidResult) {
        return element.result->thickness;
    }
    return 0.0;
}

// The value before its sign is decided: the node's own result first, then (face meshes only) an
// invalid node result that still carries a plausible thickness, then the element's result.
inline double FaceRawValue(QX_NODE_FACE_ENTRY_s const& entry, QX_ELEMENT_s const& element) {
    QX_THICKNESS_RESULT_s const* result = entry.result;
    if (result != nullptr && (result->id != kInvalidResult || result->thickness > -1.0)) {
        return result->thickness;
    }
    return ElementValue(element);
}

inline double RangeRawValue(QX_NODE_FACE_ENTRY_s const& entry, QX_ELEMENT_s const& element) {
    QX_THICKNESS_RESULT_s const* result = entry.result;
    if (result != nullptr && result->id != kInvalidResult) return result->thickness;
    return ElementValue(element);
}

// The three values with the sign rule applied: the inversion of small values at every node, the
// flip of a marked element at all three.
template <double (*kRawValue)(QX_NODE_FACE_ENTRY_s const&, QX_ELEMENT_s const&)>
inline NodeValues SignedValues(QX_ELEMENT_s const& element, NodeEntries const& entries,
                               SignOptions const& options) {
    bool marked = false;
    for (QX_NODE_FACE_ENTRY_s const* entry : entries) {
        marked = EntryMarksElement(entry, options) || marked;
    }
    bool const flips = marked && SignRuleOn(options) && (element.flags & kNoSignFlipFlag) == 0;
    NodeValues values = {0.0, 0.0, 0.0};
    for (int j = 0; j < 3; ++j) {
        if (entries[j] == nullptr) continue;
        double value = kRawValue(*entries[j], element);
        if (value < kInversionThreshold) value = FlipSignBit(value);
        values[j] = flips ? FlipSignBit(value) : value;
    }
    return values;
}

}  // namespace element_node_rule

// Defined in this header so that every fill can inline the rule: it runs once per element.

/// The values of an element in a face mesh.
/// @param[in] element  the analysis element; its `flags` and `result` (may be null) are read
/// @param[in] entries  its nodes' entries for the face being filled
/// @param[in] options  the record's sign options
/// @return per node: the entry's result when valid, else an invalid entry result above -1.0, else
///   the element's valid result, else 0.0; inverted below 1e-10; flipped once more when the sign
///   rule is on, the element is marked (any of its entries marks it) and it lacks 0x200000. A node
///   without an entry gets 0.0, which is not to be shown.
inline NodeValues FaceNodeValues(QX_ELEMENT_s const& element, NodeEntries const& entries,
                                 SignOptions const& options) {
    return element_node_rule::SignedValues<element_node_rule::FaceRawValue>(element, entries,
                                                                            options);
}

/// The values of an element in the range mesh: as `FaceNodeValues`, with `entries` those of the
/// element's own face, except that an invalid entry result is never used.
inline NodeValues RangeNodeValues(QX_ELEMENT_s const& element, NodeEntries const& entries,
                                  SignOptions const& options) {
    return element_node_rule::SignedValues<element_node_rule::RangeRawValue>(element, entries,
                                                                             options);
}

}  // namespace vorn_cae
