// The thickness-analysis library's operations as the stand-in gives them: face and node face entry
// lookups, element and face properties, range selection, node tags and labels, release of result
// arrays, colour numbers, the update and the mesh display switch.

#include "host/entry_check.h"
#include "thickness/thickness_stand_in.h"
#include "thickness/thickness_store.h"

namespace vorn_sandbox {

namespace {

template <class T>
std::vector<std::int64_t> IntList(int count, T const* values) {
    std::vector<std::int64_t> list;
    for (int i = 0; values && i < count; ++i)
        list.push_back(static_cast<std::int64_t>(values[i]));
    return list;
}

bool ValidElement(QX_THICKNESS_data_s const* record, int k) {
    return record->store && k >= 0 && k < record->store->element_slots;
}

void SwitchBits(unsigned int& props, int prop, int value) {
    auto bits = static_cast<unsigned int>(prop);
    props = value ? props | bits : props & ~bits;
}

constexpr unsigned int kSelected = 64;

/// Whether element `k` has its own valid result within both intervals and is not selected yet.
bool InRange(QX_ELEMENT_s const& element, double lower, double upper, double range_min,
             double range_max) {
    QX_THICKNESS_RESULT_s const* result = element.result;
    if (!result || result->id == -1 || (element.props & kSelected) == kSelected) return false;
    double t = result->thickness;
    return lower <= t && t <= upper && range_min <= t && t <= range_max;
}

// How far ahead in a list of elements the range node tag preparation asks for an element (16
// places), for its nodes' places in the entry index (8) and for their entries (4): each stage
// reads what the one before brought in.
constexpr int kElementAhead = 16;
constexpr int kIndexAhead = 8;
constexpr int kEntryAhead = 4;

/// The element listed `ahead` places after position `i`, or null past the list's end or for an
/// invalid index.
QX_ELEMENT_s const* ListedAhead(QX_THICKNESS_data_s const* record, int count, int const* elems,
                                int i, int ahead) {
    if (i + ahead >= count || !ValidElement(record, elems[i + ahead])) return nullptr;
    return &record->elements[elems[i + ahead]];
}

}  // namespace

unsigned int& FacePropsOf(QX_THICKNESS_data_s* record, unsigned int face) {
    QX_THICKNESS_store_s& store = *record->store;
    auto found = store.face_position.find(face);
    if (found != store.face_position.end()) return record->faces[found->second].props;
    return store.other_face_props[face];
}

void FreeResultArrays(int slots, ZD_SF_mesh_elem_node_result_s* result) {
    if (!result) return;
    for (int i = 0; i < slots; ++i) {
        if (result->node_tags) UntracedFree(result->node_tags[i]);
        if (result->node_labels) UntracedFree(result->node_labels[i]);
        if (result->values) UntracedFree(result->values[i]);
    }
    UntracedFree(result->elem_tags);
    UntracedFree(result->elem_labels);
    UntracedFree(result->node_counts);
    UntracedFree(result->node_tags);
    UntracedFree(result->node_labels);
    UntracedFree(result->values);
    result->elem_tags = nullptr;
    result->elem_labels = nullptr;
    result->node_counts = nullptr;
    result->node_tags = nullptr;
    result->node_labels = nullptr;
    result->values = nullptr;
}

int DisplayState(unsigned int mesh_tag) {
    return MeshDisplay(mesh_tag);
}

}  // namespace vorn_sandbox

using vorn_sandbox::g_instrumented;
using vorn_sandbox::Instrument;
using vorn_sandbox::Int;
using vorn_sandbox::IntList;
using vorn_sandbox::TraceArgs;

bool QX_find_key(KRV::QXIntToPtrMap* const& map, void* face_tag, void* info_out) {
    unsigned int face = face_tag ? *static_cast<unsigned int*>(face_tag) : 0;
    if (g_instrumented) Instrument("QX_find_key", [=] { return TraceArgs{{"face", Int(face)}}; });
    if (!map || !face_tag) return false;
    auto found = map->infos.find(face);
    if (found == map->infos.end()) return false;
    if (info_out) *static_cast<QX_FACE_MESH_INFO_s**>(info_out) = found->second;
    return true;
}

namespace {

void InstrumentedNodeFaceEntry(QX_THICKNESS_data_s* record, int node, unsigned int face_tag,
                               QX_NODE_FACE_ENTRY_s** entry_out) {
    Instrument("QX_node_get_node_face_entry", [=] {
        return TraceArgs{{"node", Int(node)}, {"face", Int(face_tag)}};
    });
    if (entry_out) *entry_out = vorn_sandbox::FindEntry(record, node, face_tag);
}

// Reached through a pointer the compiler may not look through, so that the instrumented path
// is never folded into the lookup: the lookup then keeps nothing across a call and saves no
// registers, which takes a tenth off a colour update and a twentieth off a set-up.
void (*volatile const g_instrumented_node_face_entry)(
    QX_THICKNESS_data_s*, int, unsigned int, QX_NODE_FACE_ENTRY_s**) = &InstrumentedNodeFaceEntry;

}  // namespace

// The most frequent call of all: six per triangle in a colour update, nine in a set-up.
void QX_node_get_node_face_entry(QX_THICKNESS_data_s* record, int node, unsigned int face_tag,
                                 QX_NODE_FACE_ENTRY_s** entry_out) {
    if (g_instrumented) return g_instrumented_node_face_entry(record, node, face_tag, entry_out);
    if (entry_out) *entry_out = vorn_sandbox::FindEntry(record, node, face_tag);
}

void QX_elem_set_prop_on_off(QX_THICKNESS_data_s* record, int count, int const* elems, int prop,
                             int value) {
    if (g_instrumented)
        Instrument("QX_elem_set_prop_on_off", [=] {
            return TraceArgs{
                {"elems", IntList(count, elems)}, {"prop", Int(prop)}, {"value", Int(value)}};
        });
    if (!record || !elems) return;
    for (int i = 0; i < count; ++i) {
        if (vorn_sandbox::ValidElement(record, elems[i]))
            vorn_sandbox::SwitchBits(record->elements[elems[i]].props, prop, value);
    }
}

void QX_face_set_prop_on_off(QX_THICKNESS_data_s* record, int count, unsigned int const* faces,
                             int prop, int value) {
    if (g_instrumented)
        Instrument("QX_face_set_prop_on_off", [=] {
            return TraceArgs{
                {"faces", IntList(count, faces)}, {"prop", Int(prop)}, {"value", Int(value)}};
        });
    if (!record || !record->store || !faces) return;
    for (int i = 0; i < count; ++i)
        vorn_sandbox::SwitchBits(vorn_sandbox::FacePropsOf(record, faces[i]), prop, value);
}

void QX_get_elements_in_range(QX_THICKNESS_data_s* record, int face_count, unsigned int* faces,
                              double lower, double upper, double range_min, double range_max,
                              int* found, int* found_elems) {
    if (g_instrumented)
        Instrument("QX_get_elements_in_range", [=] {
            return TraceArgs{{"faces", IntList(face_count, faces)},
                             {"lower", lower},
                             {"upper", upper},
                             {"range_min", range_min},
                             {"range_max", range_max},
                             {"found_before", Int(found ? *found : 0)}};
        });
    if (!record || !record->store || !faces || !found || !found_elems || *found < 0) return;
    KRV::QXIntToPtrMap const& map = record->store->face_map;
    for (int f = 0; f < face_count; ++f) {
        auto info = map.infos.find(faces[f]);
        if (info == map.infos.end()) continue;
        QX_FACE_MESH_INFO_s const& face = *info->second;
        for (int i = 0; i < face.elem_count; ++i) {
            // The list holds `element_count` entries and never more.
            if (*found >= record->element_count) return;
            int k = face.elems[i];
            if (!vorn_sandbox::ValidElement(record, k)) continue;
            QX_ELEMENT_s& element = record->elements[k];
            if (!vorn_sandbox::InRange(element, lower, upper, range_min, range_max)) continue;
            found_elems[(*found)++] = k;
            element.props |= vorn_sandbox::kSelected;
        }
    }
}

void QX_init_range_mesh_nodetags(QX_THICKNESS_data_s* record, int count, int const* elems) {
    if (g_instrumented)
        Instrument("QX_init_range_mesh_nodetags", [=] {
            return TraceArgs{{"elems", IntList(count, elems)}};
        });
    if (!record || !record->store || !elems) return;
    std::vector<int> const& node_first = record->store->node_first;
    std::vector<QX_NODE_FACE_ENTRY_s> const& entries = record->store->entries;
    for (int i = 0; i < count; ++i) {
        // The listed elements lie anywhere in the element table and their entries anywhere in
        // the store: asking ahead hides those misses behind the elements between. Written out in
        // the loop: GCC drops a call that would only prefetch.
        if (QX_ELEMENT_s const* ahead =
                vorn_sandbox::ListedAhead(record, count, elems, i, vorn_sandbox::kElementAhead))
            vorn_sandbox::PrefetchForRead(ahead);
        if (QX_ELEMENT_s const* ahead =
                vorn_sandbox::ListedAhead(record, count, elems, i, vorn_sandbox::kIndexAhead)) {
            for (int node : ahead->nodes) {
                if (node >= 0 && static_cast<std::size_t>(node) < node_first.size())
                    vorn_sandbox::PrefetchForRead(&node_first[static_cast<std::size_t>(node)]);
            }
        }
        if (QX_ELEMENT_s const* ahead =
                vorn_sandbox::ListedAhead(record, count, elems, i, vorn_sandbox::kEntryAhead)) {
            for (int node : ahead->nodes) {
                if (node < 0 || static_cast<std::size_t>(node) >= node_first.size()) continue;
                auto const at =
                    static_cast<std::size_t>(node_first[static_cast<std::size_t>(node)]);
                if (at < entries.size()) vorn_sandbox::PrefetchForRead(&entries[at]);
            }
        }
        if (!vorn_sandbox::ValidElement(record, elems[i])) continue;
        QX_ELEMENT_s const& element = record->elements[elems[i]];
        for (int node : element.nodes) {
            QX_NODE_FACE_ENTRY_s* entry = vorn_sandbox::FindEntry(record, node, element.face_tag);
            if (entry) entry->range_node_tag = 0;
        }
    }
}

void QX_assign_mesh_nodes_info(QX_THICKNESS_data_s* record) {
    if (g_instrumented) Instrument("QX_assign_mesh_nodes_info");
    if (!record || !record->store) return;
    for (QX_NODE_FACE_ENTRY_s& entry : record->store->entries) {
        if (entry.label == 0) entry.label = entry.node + 1;
    }
}

void QX_free_fringe_plot_thickness_data(int slots, ZD_SF_mesh_elem_node_result_s* result) {
    if (g_instrumented)
        Instrument("QX_free_fringe_plot_thickness_data", [=] {
            return TraceArgs{{"slots", Int(slots)}};
        });
    vorn_sandbox::FreeResultArrays(slots, result);
}

int QX_GetNewColorIndex(int color_number) {
    if (g_instrumented)
        Instrument("QX_GetNewColorIndex", [=] { return TraceArgs{{"n", Int(color_number)}}; });
    return 100 + color_number;
}

int QX_UPDATE_do_update() {
    if (g_instrumented) Instrument("QX_UPDATE_do_update");
    vorn_sandbox::DoUpdate();
    return 0;
}

void QX_turn_mesh_display_onff(unsigned int mesh_tag, int on, int flag) {
    if (g_instrumented)
        Instrument("QX_turn_mesh_display_onff", [=] {
            return TraceArgs{{"tag", Int(mesh_tag)}, {"on", Int(on)}, {"flag", Int(flag)}};
        });
    if (mesh_tag == 0) return;
    vorn_sandbox::SetMeshDisplay(mesh_tag, on ? 1 : 0);
}
