// The element-node value rule as a program of its own would write it on the thickness record,
// for the benchmarks that do the plug-in's work with other means: the value shown at one node of
// one element, from the node's entry for a face, the element's own result and the record's sign
// options.
#pragma once

#include <cmath>

#include "qx_thickness.h"

namespace vorn_bench {

/// Whether an element is built for a face mesh (entries of the face being filled; an invalid node
/// result that still carries a plausible thickness is used) or for the range mesh.
enum class ValueVariant { Face, Range };

/// What the rule reads of the record once for all elements.
struct SignRule {
    bool on = false;        ///< the sign rule flips flagged values
    bool can_mark = false;  ///< a flagged entry marks its element

    static SignRule Of(QX_THICKNESS_data_s const& record) {
        bool const calc_mode_allows = record.calc_mode == 0u || record.calc_mode == 1u;
        SignRule rule;
        rule.on = record.sign_enabled == 1 && record.sign_mode == 1 && calc_mode_allows;
        rule.can_mark = record.sign_enabled == 1 &&
                        (record.sign_mode == 1 || record.sign_mode == 0) && calc_mode_allows;
        return rule;
    }
};

constexpr unsigned int kSignMarkFlags = 0x200u | 0x400u;
constexpr unsigned int kNoSignFlipFlag = 0x200000u;

/// Whether `entry` marks its element for the sign flip.
inline bool EntryMarks(SignRule const& rule, QX_NODE_FACE_ENTRY_s const* entry) {
    return rule.can_mark && entry != nullptr && (entry->flags & kSignMarkFlags) != 0;
}

inline double FlipSign(double value) {
    return std::copysign(value, std::signbit(value) ? 1.0 : -1.0);
}

/// The value at the node of `entry` in `element`; `marked` says whether any of the element's
/// entries marks it.
template <ValueVariant kVariant>
inline double NodeValue(SignRule const& rule, QX_NODE_FACE_ENTRY_s const& entry,
                        QX_ELEMENT_s const& element, bool marked) {
    constexpr int kInvalid = -1;
    QX_THICKNESS_RESULT_s const& result = *entry.result;
    double value = 0.0;
    if (result.id != kInvalid || (kVariant == ValueVariant::Face && result.thickness > -1.0)) {
        value = result.thickness;
    } else if (element.result != nullptr && element.result->id != kInvalid) {
        value = element.result->thickness;
    }
    if (value < 1e-10) value = FlipSign(value);
    bool const flips = rule.on && (element.flags & kNoSignFlipFlag) == 0;
    if (flips && ((entry.flags & kSignMarkFlags) != 0 || marked)) value = FlipSign(value);
    return value;
}

}  // namespace vorn_bench
