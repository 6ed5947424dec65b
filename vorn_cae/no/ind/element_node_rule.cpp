// The element-node thickness rule in its face and range variants, over one element and its
// entries; it asks the host and the thickness-analysis library nothing.
#include "element_node_rule.h"

#include <cmath>

namespace vorn_cae {
namespace {

constexpr unsigned int kSignMarkFlags = 0x200u | 0x400u;
constexpr unsigned int kNoSignFlipFlag = 0x200000u;
constexpr int kInvalidResult = -1;
// Values below this are shown with the opposite sign (0.0 included).
constexpr double kInversionThreshold = 1e-10;

double FlipSignBit(double value) {
    return std::copysign(value, std::signbit(value) ? 1.0 : -1.0);
}

bool CalcModeAllowsSign(unsigned int calc_mode) {
    return calc_mode == 0u || calc_mode == 1u;
}

// The element's own result, the last resort of both variants.
double ElementValue(QX_ELEMENT_s const& element) {
    if (element.result != nullptr && element.result->id != kInvalidResult) {
        return element.result->thickness;
    }
    return 0.0;
}

// The value before its sign is decided: the node's own result first, then (face meshes only) an
// invalid node result that still carries a plausible thickness, then the element's result.
double FaceRawValue(QX_NODE_FACE_ENTRY_s const& entry, QX_ELEMENT_s const& element) {
    QX_THICKNESS_RESULT_s const* result = entry.result;
    if (result != nullptr && (result->id != kInvalidResult || result->thickness > -1.0)) {
        return result->thickness;
    }
    return ElementValue(element);
}

double RangeRawValue(QX_NODE_FACE_ENTRY_s const& entry, QX_ELEMENT_s const& element) {
    QX_THICKNESS_RESULT_s const* result = entry.result;
    if (result != nullptr && result->id != kInvalidResult) return result->thickness;
    return ElementValue(element);
}

// The three values with the sign rule applied: the inversion of small values at every node, the
// flip of a marked element at all three.
template <double (*kRawValue)(QX_NODE_FACE_ENTRY_s const&, QX_ELEMENT_s const&)>
NodeValues SignedValues(QX_ELEMENT_s const& element, NodeEntries const& entries,
                        SignOptions const& options) {
    bool marked = false;
    for (QX_NODE_FACE_ENTRY_s const* entry : entries) {
        marked = marked || EntryMarksElement(entry, options);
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

}  // namespace

bool SignRuleOn(SignOptions const& options) {
    return options.sign_enabled == 1 && options.sign_mode == 1 &&
           CalcModeAllowsSign(options.calc_mode);
}

bool EntryMarksElement(QX_NODE_FACE_ENTRY_s const* entry, SignOptions const& options) {
    return entry != nullptr && options.sign_enabled == 1 &&
           (options.sign_mode == 1 || options.sign_mode == 0) &&
           CalcModeAllowsSign(options.calc_mode) && (entry->flags & kSignMarkFlags) != 0;
}

NodeValues FaceNodeValues(QX_ELEMENT_s const& element, NodeEntries const& entries,
                          SignOptions const& options) {
    return SignedValues<FaceRawValue>(element, entries, options);
}

NodeValues RangeNodeValues(QX_ELEMENT_s const& element, NodeEntries const& entries,
                           SignOptions const& options) {
    return SignedValues<RangeRawValue>(element, entries, options);
}

}  // namespace vorn_cae
