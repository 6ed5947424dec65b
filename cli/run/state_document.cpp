// Describing the sandbox's state after a run: the record, the host's objects and the trace.
#include "run/state_document.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <variant>

namespace vorn_cli {

namespace {

using vorn_sandbox::Kind;

// Takes element types that `Json` can hold as they are; arrays of doubles go through `Reals`, so
// that `Number` decides how a real is written. `values` must have `count` entries, and a count of
// zero or less gives an empty array without reading it.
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

// The alternative held picks the branch at compile time: a double or a vector of doubles is
// converted through `Number`, anything else is handed to `Json` directly. A new alternative
// without reals needs no branch of its own as long as `Json` can be built from it.
Json TraceValueDocument(vorn_sandbox::TraceValue const& value) {
    // The lambda spells out its return type because `std::visit` needs the same type from every
    // alternative.
    return std::visit(
        [](auto const& held) -> Json {
            using Held = std::decay_t<decltype(held)>;
            // `held` is a const reference, so its type is decayed before the comparison; `double
            // const&` is not the same type as `double`, and reals would fall through to the last
            // branch.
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
    // The outer pointer is tested first because the second test indexes it.
    if (!arrays || !arrays[i]) return nullptr;
    return List(arrays[i], nodes);
}

template <class T>
Json SlotValue(T const* array, int i) {
    if (!array) return nullptr;
    return array[i];
}

// The caller gives `slots` because the record's own `elem_count` does not size both results: the
// plot result goes by its capacity. Outer arrays that exist must have `slots` entries, and inner
// ones `nodes`.
void WriteResultDocument(JsonOut& out, ZD_SF_mesh_elem_node_result_s const& result, int slots,
                         int nodes) {
    out.BeginObject();
    out.Key("mesh_tag");
    out.Value(result.mesh_tag);
    out.Key("elem_count");
    out.Value(result.elem_count);
    // One array is enough to count as allocated. If just `elem_tags` exists, `slots` is a list
    // whose items have an `elem_tag` and null for the other members.
    bool const allocated = result.elem_tags || result.elem_labels || result.node_counts ||
                           result.node_tags || result.node_labels || result.values;
    out.Key("slots");
    if (!allocated) {
        out.Value(nullptr);
        // Closes the object here, since this path returns before the two closing calls at the end,
        // the first of which belongs to the array.
        out.End();
        return;
    }
    out.BeginArray();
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
        out.Value(std::move(slot));
    }
    out.End();
    out.End();
}

// Items follow the order of the face table, with the details looked up by tag and not by index. A
// null table gives an empty list.
void WriteFacesDocument(JsonOut& out, QX_THICKNESS_data_s* record) {
    out.BeginArray();
    for (int i = 0; record->faces && i < record->face_count; ++i) {
        unsigned int tag = record->faces[i].face_tag;
        QX_FACE_MESH_INFO_s const* info = vorn_sandbox::FaceInfo(record, tag);
        Json face = Json::object();
        face["tag"] = tag;
        // Both arms are wrapped in `Json` because an integer and `nullptr` have no common type. A
        // face without info shows null, which keeps it apart from a face whose count is 0.
        face["mesh_tag"] = info ? Json(info->mesh_tag) : Json(nullptr);
        face["elem_count"] = info ? Json(info->elem_count) : Json(nullptr);
        out.Value(std::move(face));
    }
    out.End();
}

// A missing array gives an empty list whatever its count says: null `nodes` with a `node_count` of
// 4 is written as [].
void WriteFillerDocument(JsonOut& out, QX_FILLER_data_s const& filler) {
    out.BeginObject();
    out.Key("mesh_tag");
    out.Value(filler.mesh_tag);
    out.Key("nodes");
    out.BeginArray();
    for (unsigned int i = 0; filler.nodes && i < filler.node_count; ++i)
        out.Value(Json::object({{"tag", filler.nodes[i].tag}}));
    out.End();
    out.Key("elements");
    out.BeginArray();
    for (int i = 0; filler.elems && i < filler.elem_count; ++i)
        out.Value(Json::object({{"tag", filler.elems[i].tag}}));
    out.End();
    out.End();
}

/// A list of tags, an item at a time.
void WriteTags(JsonOut& out, std::vector<unsigned int> const& tags) {
    out.BeginArray();
    for (unsigned int tag : tags)
        out.Value(tag);
    out.End();
}

Json RenderDocument(vorn_sandbox::RenderView const& render) {
    Json document = Json::object();
    document["color"] = render.color;
    // The position in the array tells these values apart, so readers of the output depend on this
    // order.
    document["shorts"] = Json::array(
        {render.edge_color, render.shrink_percent, render.translucency, render.free_edge_color});
    document["ints"] = Json::array({render.shade_mode, render.edge_display});
    document["decor"] = render.decor;
    document["aux_decor"] = render.aux_decor;
    return document;
}

// Three outcomes: a negative state gives null, 1 gives true, and any other state, such as 0, gives
// false.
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
        // Arguments share the object with `op`, so their names must differ from it and from one
        // another; assigning to a key already present replaces its value.
        for (auto const& [name, value] : entry.args)
            call[name] = TraceValueDocument(value);
        calls.push_back(std::move(call));
    }
    return calls;
}

void WriteRecordDocument(JsonOut& out, QX_THICKNESS_data_s* record,
                         vorn_sandbox::RecordDesc const& desc, int range_list_length) {
    // Generic in the pointer type so that it serves both range lists. `range_list_length` comes
    // from the caller and must not exceed what was allocated, as nothing here can check it.
    auto list = [&out, range_list_length](char const* name, auto const* values) {
        out.Key(name);
        if (!values) {
            out.Value(nullptr);
            return;
        }
        out.BeginArray();
        for (int i = 0; i < range_list_length; ++i)
            out.Value(values[i]);
        out.End();
    };
    out.BeginObject();
    out.Key("range_mesh_tag");
    out.Value(record->range_mesh_tag);
    out.Key("range_count");
    out.Value(record->range_count);
    out.Key("plot_capacity");
    out.Value(record->plot_capacity);
    list("range_elements", record->range_elements);
    list("range_elem_tags", record->range_elem_tags);
    out.Key("faces");
    WriteFacesDocument(out, record);
    out.Key("elements");
    out.BeginArray();
    // Bounded by the description and not by the record's `element_count`, which a scenario step
    // can set to another number; `desc` says how many elements were laid out.
    for (std::size_t i = 0; i < desc.elements.size(); ++i)
        out.Value(Json::object({{"face_elem_tag", record->elements[i].face_elem_tag}}));
    out.End();
    out.Key("entries");
    out.BeginArray();
    for (int i = 0; i < vorn_sandbox::EntryCount(record); ++i) {
        QX_NODE_FACE_ENTRY_s const* entry = vorn_sandbox::EntryAt(record, i);
        Json item = Json::object();
        item["face_node_tag"] = entry->face_node_tag;
        item["range_node_tag"] = entry->range_node_tag;
        item["label"] = entry->label;
        out.Value(std::move(item));
    }
    out.End();
    out.Key("filler");
    // The filler is a member held by value, so the record itself cannot show that there is none;
    // `desc` decides.
    if (desc.filler) {
        WriteFillerDocument(out, record->filler);
    } else {
        out.Value(nullptr);
    }
    out.Key("plot_result");
    // Uses the capacity, not `elem_count`, so slots beyond those counted are shown too. A negative
    // capacity is taken as 0 slots.
    WriteResultDocument(out, record->plot_result, std::max(record->plot_capacity, 0), 3);
    out.Key("filler_result");
    WriteResultDocument(out, record->filler_result, std::max(record->filler_result.elem_count, 0),
                        4);
    out.End();
}

Json ObjectDocument(vorn_sandbox::ObjectView const& view) {
    Json document = Json::object();
    document["tag"] = view.tag;
    document["kind"] = vorn_sandbox::KindName(view.kind);
    // These kinds end here with just a tag and a kind; `owner` is written for the remaining ones.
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
        // The braces give `elements` its own scope; without them the jump to `default` would cross
        // its initialization, which C++ does not allow.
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

// Neither opens nor closes the surrounding object, so the caller must have one open in `out` and
// close it afterwards.
void WriteHostMembers(JsonOut& out) {
    out.Key("objects");
    out.BeginArray();
    for (unsigned int tag : vorn_sandbox::LiveTags()) {
        // A live tag for which the host gives no view is left out of the list.
        if (std::optional<vorn_sandbox::ObjectView> view = vorn_sandbox::View(tag))
            out.Value(ObjectDocument(*view));
    }
    out.End();
    out.Key("pending_deletion");
    WriteTags(out, vorn_sandbox::PendingDeletion());
    out.Key("deleted");
    WriteTags(out, vorn_sandbox::Deleted());
    out.Key("modified_parts");
    WriteTags(out, vorn_sandbox::ModifiedParts());
    out.Key("emphasis");
    out.Value(vorn_sandbox::Emphasis());
    out.Key("errors");
    out.BeginArray();
    for (vorn_sandbox::ErrorRecord const& error : vorn_sandbox::Errors()) {
        Json item = Json::object();
        item["file"] = error.file;
        item["line"] = error.line;
        out.Value(std::move(item));
    }
    out.End();
    out.Key("registry");
    out.BeginArray();
    for (vorn_sandbox::RegistryEntry const& entry : vorn_sandbox::Registry())
        out.Value(Json::object({{"key", entry.key}}));
    out.End();
}

}  // namespace vorn_cli
