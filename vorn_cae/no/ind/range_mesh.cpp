// The range mesh: the range lists, the selection calls of the thickness-analysis library, the
// builder of the selected triangles and their colour plot.
#include "range_mesh.h"

#include <algorithm>

#include "color_data.h"
#include "krv_system.h"
#include "mesh_build.h"
#include "prefetch.h"
#include "qx_thickness.h"
#include "triangle_mesh_builder.h"

namespace vorn_cae {
namespace {

// Element property that the thickness-analysis library expects switched off for the listed
// faces before and after each selection.
constexpr int kRangeElementProperty = 64;

// `start` counts the ranges used back from the twelfth.
constexpr long long kStartCountsFrom = 12;

// How far ahead in the list the build asks for a listed element (8 places) and, once that is in,
// for its nodes' positions (4 places).
constexpr int kElementAhead = 8;
constexpr int kPositionsAhead = 4;

// The first range of a selection by ranges, never below range 0 and never past the last.
int FirstRange(int start, int ranges) {
    long long const first = kStartCountsFrom - static_cast<long long>(start);
    if (first >= ranges) return ranges;
    return static_cast<int>(std::max(first, 0LL));
}

// Gives an array back to the thickness-analysis library, which releases what this library
// allocates.
void ReleaseArray(int* array) {
    ZD_SF_mesh_elem_node_result_s holder{};
    holder.elem_labels = array;
    QX_free_fringe_plot_thickness_data(0, &holder);
}

// The selected elements as one mesh, with work-part emphasis handled: display nodes from the
// entries of each element's own face, nodes and elements labelled past the analysis' own, hidden
// once built until its colours are on.
struct RangeMeshBuilder : TriangleMeshBuilder {
    static constexpr bool kHandlesEmphasis = true;
    static constexpr int kSourceLine = 412;

    unsigned int owner_tag = 0;
    int count = 0;
    unsigned int* mesh_tag_slot = nullptr;
    unsigned int* elem_tags = nullptr;

    void ClearMeshTagSlot() { *mesh_tag_slot = 0; }
    unsigned int* CheckInputs() const {
        bool const valid = count > 0 && list != nullptr && elem_tags != nullptr;
        return valid ? mesh_tag_slot : nullptr;
    }
    void StoreRangeList() {
        record->range_count = count;
        if (record->range_elements != nullptr && record->range_elements != list) {
            std::copy(list, list + count, record->range_elements);
        }
    }
    unsigned int FallbackOwner() const { return owner_tag; }
    void ReadLabelBases() {
        node_label_base = record->node_count;
        elem_label_base = record->element_count;
    }
    int ElementCount() const { return count; }
    // The listed elements lie anywhere in the element table and their nodes anywhere in the
    // positions: asking for both a few elements ahead hides those misses behind the work of the
    // elements between. The cursor makes this a step with an effect of its own: GCC drops a call
    // that would only prefetch.
    void FetchAhead(int i, int elements) {
        int const last = std::min(i + kElementAhead, elements - 1);
        for (; fetched_up_to_ <= last; ++fetched_up_to_) {
            int const k = list[fetched_up_to_];
            if (k >= 0 && k < record->element_count) PrefetchForRead(&record->elements[k]);
        }
        if (i + kPositionsAhead >= elements) return;
        int const k = list[i + kPositionsAhead];
        if (k < 0 || k >= record->element_count) return;
        for (int node : record->elements[k].nodes) {
            if (node >= 0 && node < record->node_point_count)
                PrefetchForRead(&record->node_points[node]);
        }
    }
    void StoreElementTag(int i, unsigned int tag) { elem_tags[i] = tag; }
    void EndCleanBuild() { QX_turn_mesh_display_onff(*mesh_tag_slot, 0, 0); }

private:
    int fetched_up_to_ = 0;  ///< the first listed position not asked for yet
};

}  // namespace

void EnsureRangeLists(QX_THICKNESS_data_s* record) {
    if (record->range_elements != nullptr || record->element_count < 1) return;
    auto const count = static_cast<unsigned long long>(record->element_count);
    auto* elements = static_cast<int*>(SM_calloc(count, sizeof(int)));
    unsigned int* elem_tags = nullptr;
    try {
        elem_tags = static_cast<unsigned int*>(SM_calloc(count, sizeof(unsigned int)));
    } catch (...) {
        ReleaseArray(elements);
        throw;
    }
    record->range_elements = elements;
    record->range_elem_tags = elem_tags;
}

void SwitchOffRangeElementProperty(QX_THICKNESS_data_s* record, int face_tag_count,
                                   unsigned int const* face_tags) {
    if (face_tags == nullptr) return;
    for (int i = 0; i < face_tag_count; ++i) {
        unsigned int face_tag = face_tags[i];
        QX_FACE_MESH_INFO_s* info = nullptr;
        if (!QX_find_key(record->face_map, &face_tag, &info)) continue;
        QX_elem_set_prop_on_off(record, info->elem_count, info->elems, kRangeElementProperty, 0);
    }
}

int SelectRangeElements(QX_THICKNESS_data_s* record, int face_tag_count, unsigned int* face_tags,
                        int mode, double lower, double upper, int ranges, double const* range_min,
                        double const* range_max, int start) {
    int found = 0;
    if (mode == 0) {
        QX_get_elements_in_range(record, face_tag_count, face_tags, lower, upper, lower, upper,
                                 &found, record->range_elements);
        return found;
    }
    if (range_min == nullptr || range_max == nullptr) return found;
    for (int k = FirstRange(start, ranges); k < ranges; ++k) {
        QX_get_elements_in_range(record, face_tag_count, face_tags, lower, upper, range_min[k],
                                 range_max[k], &found, record->range_elements);
    }
    return found;
}

void BuildRangeMesh(QX_THICKNESS_data_s* record, unsigned int owner_tag, int count, int* elems,
                    unsigned int* mesh_tag_slot, unsigned int* elem_tags) {
    if (record == nullptr || mesh_tag_slot == nullptr) return;
    RangeMeshBuilder builder;
    builder.record = record;
    builder.list = elems;
    builder.display_tag = &QX_NODE_FACE_ENTRY_s::range_node_tag;
    builder.owner_tag = owner_tag;
    builder.count = count;
    builder.mesh_tag_slot = mesh_tag_slot;
    builder.elem_tags = elem_tags;
    RunMeshBuild(builder);
}

void ColorRangeMesh(QX_THICKNESS_data_s* record, unsigned int owner_tag, unsigned int mesh_tag,
                    int count, int* elems, unsigned int* elem_tags) {
    if (owner_tag == 0 || mesh_tag == 0 || count == 0 || elems == nullptr || elem_tags == nullptr) {
        return;
    }
    ZD_SF_mesh_elem_node_result_s& result = record->plot_result;
    result.mesh_tag = 0;
    // Never more elements described than the arrays hold, also while they are being replaced.
    result.elem_count = record->plot_capacity < count ? 0 : count;
    if (record->plot_capacity < count) {
        ReleaseColorData(record->plot_capacity, result);
        record->plot_capacity = 0;
        // Sized for the largest selection there can be, so later selections reuse it; never
        // smaller than this one, should a selection ever exceed `element_count`.
        int const slots = std::max(record->element_count, count);
        AllocateColorData(result, slots, 3);
        record->plot_capacity = slots;
    }

    int const node_label_base = record->node_count;
    int const elem_label_base = record->element_count;
    result.mesh_tag = mesh_tag;
    result.elem_count = count;
    FillRangeSlots(StartColorFill(record), elems, elem_tags, count, node_label_base,
                   elem_label_base);

    auto* owner = static_cast<KRV::OM::Object*>(TAG_ask_pointer_of_tag(owner_tag));
    AttachDecoration(mesh_tag, MakeDecoration(owner, result));
}

}  // namespace vorn_cae
