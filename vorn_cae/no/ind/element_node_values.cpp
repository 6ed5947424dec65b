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

namespace {

// What the rule reads of the record besides the element's entries. None of the rule's lookups
// changes it, so a fill reads it once rather than once per element.
struct RuleInputs {
    QX_ELEMENT_s const* elements = nullptr;
    int element_count = 0;
    int* elem_labels = nullptr;
    unsigned int* elem_tags = nullptr;
    int* node_counts = nullptr;
    int** node_labels = nullptr;
    unsigned int** node_tags = nullptr;
    double** values = nullptr;
    SignOptions options;
    bool sign_rule_on = false;
};

RuleInputs ReadRuleInputs(QX_THICKNESS_data_s const* record) {
    RuleInputs in;
    in.elements = record->elements;
    in.element_count = record->element_count;
    ZD_SF_mesh_elem_node_result_s const& result = record->plot_result;
    in.elem_labels = result.elem_labels;
    in.elem_tags = result.elem_tags;
    in.node_counts = result.node_counts;
    in.node_labels = result.node_labels;
    in.node_tags = result.node_tags;
    in.values = result.values;
    in.options = SignOptions{record->sign_enabled, record->sign_mode, record->calc_mode};
    in.sign_rule_on = SignRuleOn(in.options);
    return in;
}

// The rule's value with what holds for the whole element worked out once: whether the sign rule
// is on and the element not exempt from the flip.
template <RuleVariant kVariant>
inline double NodeValue(QX_NODE_FACE_ENTRY_s const& entry, QX_ELEMENT_s const& element,
                        bool element_flips, bool element_marked) {
    double value = RawValue(entry, element, kVariant);
    if (value < kInversionThreshold) value = FlipSignBit(value);
    bool const flagged = (entry.flags & kSignMarkFlags) != 0 || element_marked;
    if (element_flips && flagged) value = FlipSignBit(value);
    return value;
}

// The rule for `elements[k]` at slot `slot`: two passes of lookups in the rule's order, three
// each.
template <RuleVariant kVariant>
void ApplyRule(QX_THICKNESS_data_s* record, RuleInputs const& in, int k, int slot,
               unsigned int face_tag, unsigned int range_elem_tag, int node_label_base,
               int elem_label_base) {
    constexpr bool kFace = kVariant == RuleVariant::Face;
    if (k < 0 || k >= in.element_count) return;
    QX_ELEMENT_s const& element = in.elements[k];
    int const nodes[3] = {element.nodes[0], element.nodes[1], element.nodes[2]};
    unsigned int const entry_face = kFace ? face_tag : element.face_tag;
    in.elem_tags[slot] = kFace ? element.face_elem_tag : range_elem_tag;
    in.elem_labels[slot] = kFace ? k + 1 : LabelSum(elem_label_base, k, 1);
    in.node_counts[slot] = 3;

    bool marked = false;
    for (int j = 0; j < 3; ++j) {
        if (EntryMarksElement(NodeFaceEntry(record, nodes[j], entry_face), in.options)) {
            marked = true;
        }
    }

    unsigned int* const node_tags = in.node_tags[slot];
    int* const node_labels = in.node_labels[slot];
    double* const values = in.values[slot];
    bool const flips = in.sign_rule_on && (element.flags & kNoSignFlipFlag) == 0;
    for (int j = 0; j < 3; ++j) {
        QX_NODE_FACE_ENTRY_s const* entry = NodeFaceEntry(record, nodes[j], entry_face);
        // A node without an entry keeps whatever its slots held.
        if (entry == nullptr) continue;
        node_tags[j] = kFace ? entry->face_node_tag : entry->range_node_tag;
        node_labels[j] = kFace ? entry->label : LabelSum(node_label_base, entry->label);
        values[j] = NodeValue<kVariant>(*entry, element, flips, marked);
    }
}

}  // namespace

double ElementNodeValue(QX_NODE_FACE_ENTRY_s const& entry, QX_ELEMENT_s const& element,
                        RuleVariant variant, SignOptions const& options, bool element_marked) {
    bool const flips = SignRuleOn(options) && (element.flags & kNoSignFlipFlag) == 0;
    return variant == RuleVariant::Face
               ? NodeValue<RuleVariant::Face>(entry, element, flips, element_marked)
               : NodeValue<RuleVariant::Range>(entry, element, flips, element_marked);
}

void ApplyElementNodeRule(QX_THICKNESS_data_s* record, int k, int slot, RuleVariant variant,
                          unsigned int face_tag, unsigned int range_elem_tag, int node_label_base,
                          int elem_label_base) {
    RuleInputs const in = ReadRuleInputs(record);
    if (variant == RuleVariant::Face) {
        ApplyRule<RuleVariant::Face>(record, in, k, slot, face_tag, range_elem_tag, node_label_base,
                                     elem_label_base);
        return;
    }
    ApplyRule<RuleVariant::Range>(record, in, k, slot, face_tag, range_elem_tag, node_label_base,
                                  elem_label_base);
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
    RuleInputs const in = ReadRuleInputs(record);
    for (int i = 0; i < info->elem_count; ++i) {
        ApplyRule<RuleVariant::Face>(record, in, info->elems[i], i, face_tag, 0, 0, 0);
    }
    return true;
}

}  // namespace vorn_cae
