// The plug-in benchmarks' checks: object counts from the sandbox, values read back from the
// decorations through the host's own operations.
#include "plugin_checks.h"

#include <optional>
#include <sstream>
#include <vector>

#include "host/sandbox_host.h"
#include "krv_caefem.h"
#include "krv_system.h"
#include "thickness/thickness_stand_in.h"

namespace vorn_bench {

namespace {

using vorn_sandbox::Kind;

// The fold streams the parts left to right into one stream. Doubles print with the stream's
// default six significant digits, so a held and an expected value that differ further down look
// alike in a message.
template <class... Parts>
std::string Text(Parts const&... parts) {
    std::ostringstream out;
    (out << ... << parts);
    return out.str();
}

// Goes from the tag to the mesh, its rendered mesh and the decoration that shows. A null at any
// step comes back as null, so callers test one result. The cast is unchecked: the tag has to name
// a mesh.
KRV::CaeFemDisp::ColorByElNodeDecor* DecorationOfMesh(unsigned int mesh_tag) {
    auto* mesh = static_cast<KRV::CaeFem::TransMesh*>(TAG_ask_pointer_of_tag(mesh_tag));
    if (mesh == nullptr) return nullptr;
    KRV::CaeFem::RendMesh* rend_mesh = mesh->GetRendMesh();
    return rend_mesh != nullptr ? rend_mesh->GetDecor() : nullptr;
}

// The cast is unchecked here too, and a null pointer would go on to GetValue as it is.
KRV::CaeFem::TransElem const* ElementOfTag(unsigned int tag) {
    return static_cast<KRV::CaeFem::TransElem const*>(TAG_ask_pointer_of_tag(tag));
}

// An unknown tag and an object of another kind both count as 0 elements, so a wrong tag surfaces
// as a count mismatch wherever a caller expects elements.
std::size_t MeshElementCount(unsigned int mesh_tag) {
    std::optional<vorn_sandbox::ObjectView> view = vorn_sandbox::View(mesh_tag);
    return view && view->kind == Kind::Mesh ? view->elements.size() : 0;
}

// Compares what `decor` holds for `element` with `expected`, node by node.
std::string CheckHeld(KRV::CaeFemDisp::ColorByElNodeDecor const& decor,
                      KRV::CaeFem::TransElem const* element, int nodes, double const* expected,
                      int triangle) {
    // `triangle` serves the messages alone; CheckFiller passes the index of a quadrilateral there.
    for (int j = 0; j < nodes; ++j) {
        // Starts false for each node, so a value that is missing is told apart from a held 0.0.
        bool found = false;
        double const held = decor.GetValue(element, j, &found);
        if (!found) return Text("element ", triangle, " node ", j, ": no value held");
        // Compared exactly, without tolerance, so callers must form `expected` by the same
        // arithmetic as the values that were written.
        if (held != expected[j]) {
            return Text("element ", triangle, " node ", j, ": holds ", held, ", expected ",
                        expected[j]);
        }
    }
    return {};
}

}  // namespace

// Counts over the whole sandbox, not one record. Callers therefore compare totals after a fresh
// sandbox, or the growth since an earlier count.
ObjectCounts CountObjects() {
    ObjectCounts counts;
    counts.meshes = vorn_sandbox::CountLive(Kind::Mesh);
    counts.nodes = vorn_sandbox::CountLive(Kind::Node);
    counts.elements = vorn_sandbox::CountLive(Kind::Element);
    counts.decorations = vorn_sandbox::CountLive(Kind::Decoration);
    return counts;
}

std::string CheckSetUp(Scene const& scene, QX_THICKNESS_data_s* record) {
    StructuredPart const& part = scene.Part();
    ObjectCounts const counts = CountObjects();
    auto const faces = static_cast<std::size_t>(part.faces);
    // These are totals, so any mesh, node, element or decoration left from earlier work fails the
    // check as surely as a missing one.
    if (counts.meshes != faces || counts.decorations != faces ||
        counts.elements != static_cast<std::size_t>(part.Triangles()) ||
        counts.nodes != static_cast<std::size_t>(part.Entries())) {
        return Text("objects: ", counts.meshes, " meshes, ", counts.decorations, " decorations, ",
                    counts.elements, " elements, ", counts.nodes, " nodes");
    }
    if (record->plot_capacity != part.Triangles()) {
        return Text("colour data for ", record->plot_capacity, " elements");
    }
    std::size_t written = 0;
    // With zero offsets the expected values are the base values themselves, so `written` stays 0
    // and is dropped.
    return CheckFaceValues(scene, record, EntryOffsets{}, written);
}

std::string CheckFaceValues(Scene const& scene, QX_THICKNESS_data_s* record,
                            EntryOffsets const& held, std::size_t& written) {
    StructuredPart const& part = scene.Part();
    // Reset first, so the caller gets the count of this call alone; after an early error it covers
    // only the triangles reached.
    written = 0;
    std::size_t checked = 0;
    for (unsigned int face : scene.Tags().faces) {
        QX_FACE_MESH_INFO_s const* info = vorn_sandbox::FaceInfo(record, face);
        if (info == nullptr || info->mesh_tag == 0) return Text("face ", face, " has no mesh");
        KRV::CaeFemDisp::ColorByElNodeDecor* decor = DecorationOfMesh(info->mesh_tag);
        if (decor == nullptr) return Text("face ", face, " shows no decoration");
        // The sandbox's own count is set against the record's before the element list is walked,
        // so neither is taken on its word.
        if (MeshElementCount(info->mesh_tag) != static_cast<std::size_t>(info->elem_count)) {
            return Text("face ", face, " mesh has the wrong number of elements");
        }
        for (int i = 0; i < info->elem_count; ++i) {
            // `t` indexes the part's triangles and the record's elements alike, which holds
            // because DescribeFaces describes them in the same order.
            int const t = info->elems[i];
            double expected[3];
            for (int j = 0; j < 3; ++j) {
                // Three entries per triangle lie side by side: triangle 4 has those at 12, 13 and
                // 14.
                int const entry = part.tri_entries[3 * static_cast<std::size_t>(t) + j];
                bool const changed = scene.EntryChanged(entry);
                // The same sum as in Scene::SetEntryOffsets, which the exact comparison in
                // CheckHeld relies on; change both together.
                expected[j] = part.entry_values[static_cast<std::size_t>(entry)] +
                              (changed ? held.changed : held.unchanged);
                // Counts element nodes, not entries: an entry shared by four triangles adds 4. An
                // offset too small to alter the double adds nothing.
                if (expected[j] != part.entry_values[static_cast<std::size_t>(entry)]) ++written;
            }
            std::string const error =
                CheckHeld(*decor, ElementOfTag(record->elements[t].face_elem_tag), 3, expected, t);
            if (!error.empty()) return error;
            checked += 3;
        }
    }
    // The loop sees only triangles that some face lists. This total catches those that no face
    // lists: with 8 triangles, 24 values must have been checked.
    if (checked != 3 * static_cast<std::size_t>(part.Triangles())) {
        return Text(checked, " element-node values held, expected ", 3 * part.Triangles());
    }
    return {};
}

// Walks the triangles' entry list, so an entry counts once per triangle using it. That makes the
// result comparable with `written` from CheckFaceValues when only the changed half has an offset.
std::size_t ChangedElementNodes(Scene const& scene) {
    std::size_t count = 0;
    for (int entry : scene.Part().tri_entries) {
        if (scene.EntryChanged(entry)) ++count;
    }
    return count;
}

std::string CheckRangeMesh(Scene const& scene, QX_THICKNESS_data_s* record,
                           ObjectCounts const& before) {
    StructuredPart const& part = scene.Part();
    int const expected = TrianglesInRanges(part);
    if (record->range_count != expected) {
        return Text(record->range_count, " triangles selected, expected ", expected);
    }
    auto const count = static_cast<std::size_t>(expected);
    // Checked before the selection is read, so the loop below runs over a count that record and
    // mesh agree on.
    if (MeshElementCount(record->range_mesh_tag) != count) {
        return Text("the range mesh has ", MeshElementCount(record->range_mesh_tag),
                    " elements, expected ", count);
    }
    KRV::CaeFemDisp::ColorByElNodeDecor* decor = DecorationOfMesh(record->range_mesh_tag);
    if (decor == nullptr) return "the range mesh shows no decoration";

    std::vector<unsigned char> selected(static_cast<std::size_t>(part.Triangles()), 0);
    std::vector<unsigned char> entry_used(static_cast<std::size_t>(part.Entries()), 0);
    std::size_t entries = 0;
    for (std::size_t i = 0; i < count; ++i) {
        int const t = record->range_elements[i];
        // The range test has to come first, since `t` then indexes `selected`. A triangle met a
        // second time is reported like one out of range.
        if (t < 0 || t >= part.Triangles() || selected[static_cast<std::size_t>(t)] != 0) {
            return Text("selection entry ", i, " is ", t);
        }
        selected[static_cast<std::size_t>(t)] = 1;
        double const* values = &part.tri_values[3 * static_cast<std::size_t>(t)];
        // The tags run parallel to the selection: slot `i` of both belongs to the same triangle,
        // whatever order the selection has.
        std::string const error =
            CheckHeld(*decor, ElementOfTag(record->range_elem_tags[i]), 3, values, t);
        if (!error.empty()) return error;
        for (std::size_t j = 0; j < 3; ++j) {
            auto const entry = static_cast<std::size_t>(part.tri_entries[3 * t + j]);
            // Counts each entry at its first use. Two selected triangles sharing an edge on one
            // face use 6 entries, 4 of them distinct, so 4 new nodes are expected.
            if (entry_used[entry] == 0) ++entries;
            entry_used[entry] = 1;
        }
    }
    ObjectCounts const after = CountObjects();
    // Objects from before the run, such as face meshes, cancel out, provided the sandbox was not
    // emptied since `before` was taken.
    if (after.meshes != before.meshes + 1 || after.decorations != before.decorations + 1 ||
        after.elements != before.elements + count || after.nodes != before.nodes + entries) {
        return Text("objects added: ", after.meshes - before.meshes, " meshes, ",
                    after.decorations - before.decorations, " decorations, ",
                    after.elements - before.elements, " elements, ", after.nodes - before.nodes,
                    " nodes; expected ", count, " elements and ", entries, " nodes");
    }
    return {};
}

std::string CheckFiller(Scene const& scene, QX_THICKNESS_data_s* record) {
    StructuredPart const& part = scene.Part();
    QX_FILLER_data_s const& filler = record->filler;
    // Two triangles make one cell, so 8 triangles give 4 quadrilaterals.
    auto const quads = static_cast<std::size_t>(part.Triangles() / 2);
    if (filler.mesh_tag == 0) return "no filler mesh";
    if (MeshElementCount(filler.mesh_tag) != quads) {
        return Text("the filler mesh has ", MeshElementCount(filler.mesh_tag), " elements");
    }
    ObjectCounts const counts = CountObjects();
    // Totals again: the filler mesh must be the only mesh, so the run has to start from an empty
    // sandbox, as FreshFillerRecord and RefreshFiller leave it.
    if (counts.meshes != 1 || counts.decorations != 1 || counts.elements != quads ||
        counts.nodes != static_cast<std::size_t>(part.Nodes())) {
        return Text("objects: ", counts.meshes, " meshes, ", counts.decorations, " decorations, ",
                    counts.elements, " elements, ", counts.nodes, " nodes");
    }
    KRV::CaeFemDisp::ColorByElNodeDecor* decor = DecorationOfMesh(filler.mesh_tag);
    if (decor == nullptr) return "the filler mesh shows no decoration";
    for (std::size_t q = 0; q < quads; ++q) {
        // The first triangle of the cell decides, as in DescribeFiller: quadrilateral 3 takes the
        // thickness of triangle 6.
        double const thickness = part.elem_values[2 * q];
        double const expected[4] = {thickness, thickness, thickness, thickness};
        std::string const error =
            CheckHeld(*decor, ElementOfTag(filler.elems[q].tag), 4, expected, static_cast<int>(q));
        if (!error.empty()) return error;
    }
    if (record->filler_result.elem_count != 0) return "filler colour data left behind";
    return {};
}

}  // namespace vorn_bench
