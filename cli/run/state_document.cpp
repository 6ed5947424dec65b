// Describing the sandbox's state after a run: the record, the host's objects and the trace.
#include "run/state_document.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <variant>

namespace vorn_cli {

namespace {

using vorn_sandbox::Kind;

template <class T>
Json List(T const* values, int count) {
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(values[i]);
    return list;
}

Json Reals(double const* values, std::size_t count) {
    Json list = Json::array();
    for (std::size_t i = 0; i < count; ++i)
        list.push_back(Number(values[i]));
    return list;
}

Json TraceValueDocument(vorn_sandbox::TraceValue const& value) {
    return std::visit(
        [](auto const& held) -> Json {
            using Held = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<Held, double>) {
                return Number(held);
            } else if constexpr (std::is_same_v<Held, std::vector<double>>) {
                return Reals(held.data(), held.size());
            } else {
                return Json(held);
            }
        },
        value);
}

/// Slot `i` of one of a result record's per-element arrays, or null where the array or the slot's
/// own array is missing (an allocation stopped by an exception).
template <class T>
Json SlotList(T* const* arrays, int i, int nodes) {
    if (!arrays || !arrays[i]) return nullptr;
    return List(arrays[i], nodes);
}

template <class T>
Json SlotValue(T const* array, int i) {
    if (!array) return nullptr;
    return array[i];
}

Json ResultDocument(ZD_SF_mesh_elem_node_result_s const& result, int slots, int nodes) {
    Json document = Json::object();
    document["mesh_tag"] = result.mesh_tag;
    document["elem_count"] = result.elem_count;
    bool const allocated = result.elem_tags || result.elem_labels || result.node_counts ||
                           result.node_tags || result.node_labels || result.values;
    if (!allocated) {
        document["slots"] = nullptr;
        return document;
    }
    Json list = Json::array();
    for (int i = 0; i < slots; ++i) {
        Json slot = Json::object();
        slot["elem_tag"] = SlotValue(result.elem_tags, i);
        slot["elem_label"] = SlotValue(result.elem_labels, i);
        slot["node_count"] = SlotValue(result.node_counts, i);
        slot["node_tags"] = SlotList(result.node_tags, i, nodes);
        slot["node_labels"] = SlotList(result.node_labels, i, nodes);
        slot["values"] = result.values && result.values[i]
                             ? Reals(result.values[i], static_cast<std::size_t>(nodes))
                             : Json(nullptr);
        list.push_back(std::move(slot));
    }
    document["slots"] = std::move(list);
    return document;
}

Json FacesDocument(QX_THICKNESS_data_s* record) {
    Json faces = Json::array();
    for (int i = 0; record->faces && i < record->face_count; ++i) {
        unsigned int tag = record->faces[i].face_tag;
        QX_FACE_MESH_INFO_s const* info = vorn_sandbox::FaceInfo(record, tag);
        Json face = Json::object();
        face["tag"] = tag;
        face["mesh_tag"] = info ? Json(info->mesh_tag) : Json(nullptr);
        face["elem_count"] = info ? Json(info->elem_count) : Json(nullptr);
        faces.push_back(std::move(face));
    }
    return faces;
}

Json FillerDocument(QX_FILLER_data_s const& filler) {
    Json document = Json::object();
    document["mesh_tag"] = filler.mesh_tag;
    Json nodes = Json::array();
    for (unsigned int i = 0; filler.nodes && i < filler.node_count; ++i)
        nodes.push_back(Json::object({{"tag", filler.nodes[i].tag}}));
    document["nodes"] = std::move(nodes);
    Json elements = Json::array();
    for (int i = 0; filler.elems && i < filler.elem_count; ++i)
        elements.push_back(Json::object({{"tag", filler.elems[i].tag}}));
    document["elements"] = std::move(elements);
    return document;
}

Json RenderDocument(vorn_sandbox::RenderView const& render) {
    Json document = Json::object();
    document["color"] = render.color;
    document["shorts"] = Json::array(
        {render.edge_color, render.shrink_percent, render.translucency, render.free_edge_color});
    document["ints"] = Json::array({render.shade_mode, render.edge_display});
    document["decor"] = render.decor;
    document["aux_decor"] = render.aux_decor;
    return document;
}

Json Shown(unsigned int mesh_tag) {
    int state = vorn_sandbox::DisplayState(mesh_tag);
    if (state < 0) return nullptr;
    return state == 1;
}

}  // namespace

Json TraceDocument(std::vector<vorn_sandbox::TraceEntry> const& trace) {
    Json calls = Json::array();
    for (vorn_sandbox::TraceEntry const& entry : trace) {
        Json call = Json::object();
        call["op"] = entry.op;
        for (auto const& [name, value] : entry.args)
            call[name] = TraceValueDocument(value);
        calls.push_back(std::move(call));
    }
    return calls;
}

Json RecordDocument(QX_THICKNESS_data_s* record, vorn_sandbox::RecordDesc const& desc,
                    int range_list_length) {
    Json document = Json::object();
    document["range_mesh_tag"] = record->range_mesh_tag;
    document["range_count"] = record->range_count;
    document["plot_capacity"] = record->plot_capacity;
    document["range_elements"] =
        record->range_elements ? List(record->range_elements, range_list_length) : Json(nullptr);
    document["range_elem_tags"] =
        record->range_elem_tags ? List(record->range_elem_tags, range_list_length) : Json(nullptr);
    document["faces"] = FacesDocument(record);
    Json elements = Json::array();
    for (std::size_t i = 0; i < desc.elements.size(); ++i)
        elements.push_back(Json::object({{"face_elem_tag", record->elements[i].face_elem_tag}}));
    document["elements"] = std::move(elements);
    Json entries = Json::array();
    for (int i = 0; i < vorn_sandbox::EntryCount(record); ++i) {
        QX_NODE_FACE_ENTRY_s const* entry = vorn_sandbox::EntryAt(record, i);
        Json item = Json::object();
        item["face_node_tag"] = entry->face_node_tag;
        item["range_node_tag"] = entry->range_node_tag;
        item["label"] = entry->label;
        entries.push_back(std::move(item));
    }
    document["entries"] = std::move(entries);
    document["filler"] = desc.filler ? FillerDocument(record->filler) : Json(nullptr);
    document["plot_result"] =
        ResultDocument(record->plot_result, std::max(record->plot_capacity, 0), 3);
    document["filler_result"] =
        ResultDocument(record->filler_result, std::max(record->filler_result.elem_count, 0), 4);
    return document;
}

Json ObjectDocument(vorn_sandbox::ObjectView const& view) {
    Json document = Json::object();
    document["tag"] = view.tag;
    document["kind"] = vorn_sandbox::KindName(view.kind);
    if (view.kind == Kind::Part || view.kind == Kind::Face || view.kind == Kind::Object)
        return document;
    document["owner"] = view.owner;
    switch (view.kind) {
        case Kind::Mesh:
            document["type"] = view.type;
            document["elements"] = view.elements;
            document["shown"] = Shown(view.tag);
            document["render"] = view.render ? RenderDocument(*view.render) : Json(nullptr);
            break;
        case Kind::Node:
            document["label"] = view.label;
            document["xyz"] = Reals(view.xyz, 3);
            break;
        case Kind::Element:
            document["label"] = view.label;
            document["type"] = view.type;
            document["nodes"] = view.nodes;
            break;
        case Kind::Decoration: {
            document["scale"] = Number(view.scale);
            Json elements = Json::array();
            for (vorn_sandbox::DecorEntry const& entry : view.entries) {
                Json item = Json::object();
                item["elem"] = entry.elem;
                item["nodes"] = entry.nodes;
                item["values"] = Reals(entry.values.data(), entry.values.size());
                elements.push_back(std::move(item));
            }
            document["elements"] = std::move(elements);
            break;
        }
        default:
            break;
    }
    return document;
}

Json HostDocument() {
    Json document = Json::object();
    Json objects = Json::array();
    for (unsigned int tag : vorn_sandbox::LiveTags()) {
        if (std::optional<vorn_sandbox::ObjectView> view = vorn_sandbox::View(tag))
            objects.push_back(ObjectDocument(*view));
    }
    document["objects"] = std::move(objects);
    document["pending_deletion"] = vorn_sandbox::PendingDeletion();
    document["deleted"] = vorn_sandbox::Deleted();
    document["modified_parts"] = vorn_sandbox::ModifiedParts();
    document["emphasis"] = vorn_sandbox::Emphasis();
    Json errors = Json::array();
    for (vorn_sandbox::ErrorRecord const& error : vorn_sandbox::Errors()) {
        Json item = Json::object();
        item["file"] = error.file;
        item["line"] = error.line;
        errors.push_back(std::move(item));
    }
    document["errors"] = std::move(errors);
    Json registry = Json::array();
    for (vorn_sandbox::RegistryEntry const& entry : vorn_sandbox::Registry())
        registry.push_back(Json::object({{"key", entry.key}}));
    document["registry"] = std::move(registry);
    return document;
}

}  // namespace vorn_cli
