// Building a thickness record from its compact description, releasing it with everything in it,
// and reading what the stand-in keeps about it.
#include <algorithm>
#include <new>
#include <unordered_set>

#include "host/entry_check.h"
#include "thickness/thickness_stand_in.h"
#include "thickness/thickness_store.h"

namespace vorn_sandbox {

namespace {

constexpr unsigned int kFaceNeedsMesh = 2;  // face property every face starts with

// An empty table becomes a null pointer with a zero count rather than an allocation of no bytes.
// No constructors run, so T has to be a plain struct, and the array has to go back through
// UntracedFree, as ReleaseRecord does.
template <class T>
T* CallocArray(std::size_t count) {
    return count == 0 ? nullptr : static_cast<T*>(UntracedCalloc(count, sizeof(T)));
}

int Count(std::size_t size) {
    return static_cast<int>(size);
}

void FillNodes(QX_THICKNESS_data_s& record, RecordDesc const& desc) {
    record.node_point_count = Count(desc.nodes.size());
    record.node_points = CallocArray<QX_NODE_POINT_s>(desc.nodes.size());
    std::copy(desc.nodes.begin(), desc.nodes.end(), record.node_points);
}

// The element array is allocated on its own, while the results sit in the store and the elements
// point into it.
void FillElements(QX_THICKNESS_data_s& record, RecordDesc const& desc) {
    QX_THICKNESS_store_s& store = *record.store;
    std::size_t count = desc.elements.size();
    store.element_slots = Count(count);
    // Sized once, before any address is taken; growing it later would leave the elements' result
    // pointers dangling.
    store.element_results.resize(count);
    record.elements = CallocArray<QX_ELEMENT_s>(count);
    for (std::size_t i = 0; i < count; ++i) {
        ElementDesc const& from = desc.elements[i];
        QX_ELEMENT_s& to = record.elements[i];
        to.id = from.id;
        to.flags = from.flags;
        to.face_tag = from.face;
        std::copy(from.nodes, from.nodes + 3, to.nodes);
        // The result slot still exists for such an element, but nothing points to it, so slot and
        // element indices stay equal.
        if (!from.result) continue;
        store.element_results[i] = {from.result->id, 1, from.result->thickness};
        to.result = &store.element_results[i];
    }
}

// Puts entries in node order and records in `position` where each described entry went. With 2
// nodes and entries on nodes 1, 0, 1, 5, `node_first` becomes 0, 1, 3 and `position` becomes 1, 0,
// 2, 3.
void FillEntries(QX_THICKNESS_data_s& record, RecordDesc const& desc) {
    QX_THICKNESS_store_s& store = *record.store;
    std::size_t count = desc.entries.size();
    std::size_t nodes = desc.nodes.size();
    // Entries are kept grouped by node (a counting sort, so each node's entries keep the order
    // described), so that a node's entries and their results lie side by side. Entries of nodes
    // outside the node table go last and cannot be looked up.
    auto indexed = [&](int node) { return node >= 0 && static_cast<std::size_t>(node) < nodes; };
    // The extra slot lets node n's entries be the range from node_first[n] up to node_first[n +
    // 1]. Counting one place to the right makes the running sum below yield starts, not ends.
    store.node_first.assign(nodes + 1, 0);
    for (EntryDesc const& entry : desc.entries) {
        if (indexed(entry.node)) ++store.node_first[static_cast<std::size_t>(entry.node) + 1];
    }
    for (std::size_t n = 0; n < nodes; ++n)
        store.node_first[n + 1] += store.node_first[n];
    // The cursors advance as entries are placed, so they work on a copy and `node_first` keeps the
    // starts.
    std::vector<int> next(store.node_first.begin(), store.node_first.end() - 1);
    int unindexed = store.node_first[nodes];
    store.position.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        int node = desc.entries[i].node;
        store.position[i] = indexed(node) ? next[static_cast<std::size_t>(node)]++ : unindexed++;
    }

    // Both arrays reach full size before the loop, because entries keep pointers into
    // `entry_results`.
    store.entries.resize(count);
    store.entry_results.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        EntryDesc const& from = desc.entries[i];
        auto at = static_cast<std::size_t>(store.position[i]);
        store.entry_results[at] = {from.result.id, 1, from.result.thickness};
        QX_NODE_FACE_ENTRY_s& to = store.entries[at];
        to.flags = from.flags;
        to.label = from.label;
        to.result = &store.entry_results[at];
        to.node = from.node;
        to.face_tag = from.face;
    }
}

// A described table is used as it stands, even if empty or with repeated tags. Otherwise faces are
// listed in the order the elements first name them, so a face that only entries name is left out.
std::vector<unsigned int> FaceTable(RecordDesc const& desc) {
    if (desc.faces) return *desc.faces;
    std::vector<unsigned int> faces;
    std::unordered_set<unsigned int> seen;
    for (ElementDesc const& element : desc.elements) {
        if (seen.insert(element.face).second) faces.push_back(element.face);
    }
    return faces;
}

void FillFaces(QX_THICKNESS_data_s& record, RecordDesc const& desc) {
    QX_THICKNESS_store_s& store = *record.store;
    std::vector<unsigned int> table = FaceTable(desc);
    record.face_count = Count(table.size());
    record.faces = CallocArray<QX_FACE_ENTRY_s>(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        record.faces[i] = {table[i], kFaceNeedsMesh};
        // For a repeated tag emplace keeps the first position.
        store.face_position.emplace(table[i], Count(i));
    }

    std::unordered_map<unsigned int, std::vector<int>> by_face;
    for (std::size_t i = 0; i < desc.elements.size(); ++i)
        by_face[desc.elements[i].face].push_back(Count(i));
    std::unordered_set<unsigned int> unmapped(desc.unmapped_faces.begin(),
                                              desc.unmapped_faces.end());
    // Infos are reserved up front: the map points into them.
    store.infos.reserve(table.size());
    // At most one info is added per table row, so the table size is enough for both arrays.
    store.info_elems.reserve(table.size());
    for (unsigned int face : table) {
        // An unmapped face stays in the face table but gets no info, so FaceInfo returns null for
        // it. A repeated tag gets only one info.
        if (unmapped.count(face) || store.face_map.infos.count(face)) continue;
        // A list given in the description wins over the one gathered from the elements. A face
        // with neither gets an empty list, hence a count of 0 and a null pointer.
        auto listed = desc.face_elements.find(face);
        store.info_elems.push_back(listed != desc.face_elements.end() ? listed->second
                                                                      : by_face[face]);
        // The info must point at the store's copy, since `by_face` ends with this function.
        std::vector<int>& elems = store.info_elems.back();
        store.infos.push_back(
            {face, 0, Count(elems.size()), elems.empty() ? nullptr : elems.data()});
        store.face_map.infos.emplace(face, &store.infos.back());
    }
    record.face_map = &store.face_map;
}

void FillFiller(QX_THICKNESS_data_s& record, RecordDesc const& desc) {
    if (!desc.filler) return;
    FillerDesc const& from = *desc.filler;
    QX_FILLER_data_s& to = record.filler;
    to.elem_label_base = from.elem_label_base;
    to.node_count = static_cast<unsigned int>(from.nodes.size());
    to.nodes = CallocArray<QX_FILLER_NODE_s>(from.nodes.size());
    for (std::size_t i = 0; i < from.nodes.size(); ++i) {
        to.nodes[i].label = from.nodes[i].label;
        std::copy(from.nodes[i].xyz, from.nodes[i].xyz + 3, to.nodes[i].xyz);
    }
    to.elem_count = Count(from.elements.size());
    to.elems = CallocArray<QX_FILLER_ELEMENT_s>(from.elements.size());
    for (std::size_t i = 0; i < from.elements.size(); ++i) {
        std::copy(from.elements[i].nodes, from.elements[i].nodes + 4, to.elems[i].nodes);
        to.elems[i].thickness = from.elements[i].thickness;
    }
}

}  // namespace

// The record is constructed in storage from UntracedCalloc, so it must be given to ReleaseRecord
// and not to delete.
QX_THICKNESS_data_s* BuildRecord(RecordDesc const& desc) {
    void* storage = UntracedCalloc(1, sizeof(QX_THICKNESS_data_s));
    auto* record = new (storage) QX_THICKNESS_data_s();
    record->owner_tag = desc.owner_tag;
    record->calc_mode = desc.calc_mode;
    record->plot_active = desc.plot_active;
    record->sign_enabled = desc.sign_enabled;
    record->sign_mode = desc.sign_mode;
    record->node_count = desc.node_count;
    // The description may state totals that differ from the real number of elements; bounds checks
    // therefore use the store's `element_slots`.
    record->element_count = desc.element_count.value_or(Count(desc.elements.size()));
    record->plot_element_total = desc.plot_element_total.value_or(Count(desc.elements.size()));
    // The fill functions for elements, entries and faces dereference the store, so it has to exist
    // first.
    record->store = new QX_THICKNESS_store_s();
    FillNodes(*record, desc);
    FillElements(*record, desc);
    FillEntries(*record, desc);
    FillFaces(*record, desc);
    FillFiller(*record, desc);
    return record;
}

// Undoes BuildRecord and accepts null. The result arrays go first because their sizes are read
// from the record, and the record's own memory goes last. Deleting the store also ends the
// results, entries and face infos that were pointed to.
void ReleaseRecord(QX_THICKNESS_data_s* record) {
    if (!record) return;
    FreeResultArrays(record->plot_capacity, &record->plot_result);
    FreeResultArrays(record->filler_result.elem_count, &record->filler_result);
    UntracedFree(record->range_elements);
    UntracedFree(record->range_elem_tags);
    UntracedFree(record->node_points);
    UntracedFree(record->elements);
    UntracedFree(record->faces);
    UntracedFree(record->filler.nodes);
    UntracedFree(record->filler.elems);
    delete record->store;
    // Matches the placement new in BuildRecord; UntracedFree alone would run no destructor.
    record->~QX_THICKNESS_data_s();
    UntracedFree(record);
}

// The index counts entries in the order described, not in the grouped order, so it goes through
// `position`.
QX_NODE_FACE_ENTRY_s* EntryAt(QX_THICKNESS_data_s* record, int index) {
    if (!record || !record->store || index < 0 || index >= EntryCount(record)) return nullptr;
    QX_THICKNESS_store_s& store = *record->store;
    return &store
                .entries[static_cast<std::size_t>(store.position[static_cast<std::size_t>(index)])];
}

int EntryCount(QX_THICKNESS_data_s const* record) {
    return record && record->store ? Count(record->store->entries.size()) : 0;
}

QX_FACE_MESH_INFO_s* FaceInfo(QX_THICKNESS_data_s* record, unsigned int face) {
    if (!record || !record->store) return nullptr;
    auto const& infos = record->store->face_map.infos;
    auto found = infos.find(face);
    return found == infos.end() ? nullptr : found->second;
}

// Every bit of `prop` must be set: with props 1, asking for 3 gives false. Asking for 0 gives true
// for a valid index.
bool ElementProperty(QX_THICKNESS_data_s const* record, int index, int prop) {
    if (!record || !record->store || index < 0 || index >= record->store->element_slots)
        return false;
    auto bits = static_cast<unsigned int>(prop);
    return (record->elements[index].props & bits) == bits;
}

bool FaceProperty(QX_THICKNESS_data_s const* record, unsigned int face, int prop) {
    if (!record || !record->store) return false;
    auto bits = static_cast<unsigned int>(prop);
    auto* writable = const_cast<QX_THICKNESS_data_s*>(record);
    QX_THICKNESS_store_s const& store = *record->store;
    // An unknown face answers false before FacePropsOf is called, even when `prop` is 0.
    bool known = store.face_position.count(face) || store.other_face_props.count(face);
    return known && (FacePropsOf(writable, face) & bits) == bits;
}

// Changes only the bits in `prop`. From the starting value 2, setting 1 gives 3, and clearing 2
// then gives 1. Unlike FaceProperty, it does not require the face to be known.
void SetFaceProperty(QX_THICKNESS_data_s* record, unsigned int face, int prop, int value) {
    if (!record || !record->store) return;
    unsigned int& props = FacePropsOf(record, face);
    auto bits = static_cast<unsigned int>(prop);
    props = value ? props | bits : props & ~bits;
}

}  // namespace vorn_sandbox
