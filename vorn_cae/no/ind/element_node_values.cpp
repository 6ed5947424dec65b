// The element-node thickness values: the rule that turns one analysis element into its three node
// values with their sign, in its face and range variants, and the face fill.
#include <cmath>

#include "labels.h"
#include "qx_thickness.h"
#include "qx_thickness_cae_internal.h"
#include "record_lookup.h"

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

// The value before its sign is decided: the node's own result first, then (face meshes only) an
// invalid node result that still carries a plausible thickness, then the element's result.
double RawValue(QX_NODE_FACE_ENTRY_s const& entry, QX_ELEMENT_s const& element,
                RuleVariant variant) {
    QX_THICKNESS_RESULT_s const* result = entry.result;
    if (result != nullptr) {
        if (result->id != kInvalidResult) return result->thickness;
        if (variant == RuleVariant::Face && result->thickness > -1.0) return result->thickness;
    }
    if (element.result != nullptr && element.result->id != kInvalidResult) {
        return element.result->thickness;
    }
    return 0.0;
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

double ElementNodeValue(QX_NODE_FACE_ENTRY_s const& entry, QX_ELEMENT_s const& element,
                        RuleVariant variant, SignOptions const& options, bool element_marked) {
    double value = RawValue(entry, element, variant);
    if (value < kInversionThreshold) value = FlipSignBit(value);
    bool const flagged = (entry.flags & kSignMarkFlags) != 0 || element_marked;
    if (SignRuleOn(options) && flagged && (element.flags & kNoSignFlipFlag) == 0) {
        value = FlipSignBit(value);
    }
    return value;
}

void ApplyElementNodeRule(QX_THICKNESS_data_s* record, int k, int slot, RuleVariant variant,
                          unsigned int face_tag, unsigned int range_elem_tag, int node_label_base,
                          int elem_label_base) {
    if (k < 0 || k >= record->element_count) return;
    QX_ELEMENT_s const& element = record->elements[k];
    bool const face = variant == RuleVariant::Face;
    unsigned int const entry_face = face ? face_tag : element.face_tag;
    ZD_SF_mesh_elem_node_result_s& result = record->plot_result;

    result.elem_tags[slot] = face ? element.face_elem_tag : range_elem_tag;
    result.elem_labels[slot] = face ? k + 1 : LabelSum(elem_label_base, k, 1);
    result.node_counts[slot] = 3;

    SignOptions const options{record->sign_enabled, record->sign_mode, record->calc_mode};
    bool marked = false;
    for (int j = 0; j < 3; ++j) {
        if (EntryMarksElement(NodeFaceEntry(record, element.nodes[j], entry_face), options)) {
            marked = true;
        }
    }

    for (int j = 0; j < 3; ++j) {
        QX_NODE_FACE_ENTRY_s const* entry = NodeFaceEntry(record, element.nodes[j], entry_face);
        // A node without an entry keeps whatever its slots held.
        if (entry == nullptr) continue;
        result.node_tags[slot][j] = face ? entry->face_node_tag : entry->range_node_tag;
        result.node_labels[slot][j] = face ? entry->label : LabelSum(node_label_base, entry->label);
        result.values[slot][j] = ElementNodeValue(*entry, element, variant, options, marked);
    }
}

bool FillFaceColorData(QX_THICKNESS_data_s* record, unsigned int face_tag) {
    if (record == nullptr || face_tag == 0) return false;
    QX_FACE_MESH_INFO_s const* info = FindFaceInfo(record, face_tag);
    if (info == nullptr || info->mesh_tag == 0) return false;
    // The colour data holds `plot_capacity` slots; a face's elements must fit, and be listed.
    if (info->elem_count > record->plot_capacity) return false;
    if (info->elems == nullptr && info->elem_count > 0) return false;

    record->plot_result.mesh_tag = info->mesh_tag;
    record->plot_result.elem_count = info->elem_count;
    for (int i = 0; i < info->elem_count; ++i) {
        ApplyElementNodeRule(record, info->elems[i], i, RuleVariant::Face, face_tag, 0, 0, 0);
    }
    return true;
}

}  // namespace vorn_cae
