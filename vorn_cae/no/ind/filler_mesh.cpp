// The filler mesh: its builder, quadrilaterals over the filler nodes, and its colours, one
// thickness per quadrilateral painted at all four of its nodes.
#include "filler_mesh.h"

#include "color_data.h"
#include "krv_system.h"
#include "labels.h"
#include "mesh_build.h"
#include "qx_thickness.h"

namespace vorn_cae {
namespace {

constexpr int kQuadNodes = 4;

// The filler block's quadrilaterals, with work-part emphasis handled; hidden once built, until its
// colours are on.
struct FillerMeshBuilder : MeshBuilderDefaults {
    static constexpr SFOM_neutral_elm_types_t kType = SFOM_neutral_elm_quad4;
    static constexpr int kNodesPerElement = kQuadNodes;
    // Under design in context, RunMeshBuild switches work-part emphasis off if it was on and puts
    // the earlier state back at the end, after a rollback too. Otherwise emphasis stays as it is.
    static constexpr bool kHandlesEmphasis = true;
    static constexpr int kSourceLine = 598;

    QX_FILLER_data_s* filler = nullptr;
    unsigned int owner_tag = 0;
    unsigned int elem_label_base = 0;

    // A null return ends RunMeshBuild before it changes emphasis or makes a mesh. The counts are
    // tested only against 0, so a negative `elem_count` passes and gives a mesh without elements.
    unsigned int* CheckInputs() const {
        bool const valid = filler != nullptr && owner_tag != 0 && filler->node_count != 0 &&
                           filler->elem_count != 0 && filler->nodes != nullptr &&
                           filler->elems != nullptr;
        return valid ? &filler->mesh_tag : nullptr;
    }
    unsigned int FallbackOwner() const { return owner_tag; }
    void ReadLabelBases() { elem_label_base = filler->elem_label_base; }
    int ElementCount() const { return filler->elem_count; }
    // `display_tag` points into the filler node itself, so a node shared by several quadrilaterals
    // is made for the first and found again by its tag for the rest. Returning false makes
    // BuildElements throw, and the whole mesh is rolled back.
    bool Node(int i, int j, NodeRecord& out) const {
        int const index = filler->elems[i].nodes[j];
        // An index outside the filler nodes would read and write past the array.
        if (index < 0 || static_cast<unsigned int>(index) >= filler->node_count) return false;
        QX_FILLER_NODE_s& node = filler->nodes[index];
        out.display_tag = &node.tag;
        out.label = static_cast<int>(node.label);
        out.position = node.xyz;
        return true;
    }
    int ElementLabel(int i) const {
        // Labels count from 1 above the base: base 100 gives element 0 the label 101. The unsigned
        // sum wraps as LabelSum does, so the colour data carry the same labels.
        return static_cast<int>(elem_label_base + static_cast<unsigned int>(i) + 1u);
    }
    void StoreElementTag(int i, unsigned int tag) { filler->elems[i].tag = tag; }
    void EndCleanBuild() { QX_turn_mesh_display_onff(filler->mesh_tag, 0, 0); }
};

bool FillerReady(QX_FILLER_data_s const& filler) {
    return filler.mesh_tag != 0 && filler.node_count != 0 && filler.elem_count != 0 &&
           filler.nodes != nullptr && filler.elems != nullptr;
}

// Needs `result` already allocated with four node slots for each filler element. Slot i describes
// element i, whose tag the build stored.
void FillFillerColorData(QX_FILLER_data_s const& filler, ZD_SF_mesh_elem_node_result_s& result) {
    for (int i = 0; i < filler.elem_count; ++i) {
        QX_FILLER_ELEMENT_s const& element = filler.elems[i];
        result.elem_tags[i] = element.tag;
        result.elem_labels[i] = LabelSum(static_cast<int>(filler.elem_label_base), i, 1);
        result.node_counts[i] = kQuadNodes;
        for (int j = 0; j < kQuadNodes; ++j) {
            int const index = element.nodes[j];
            // The build refuses such elements; their colour slots stay empty.
            if (index < 0 || static_cast<unsigned int>(index) >= filler.node_count) continue;
            QX_FILLER_NODE_s const& node = filler.nodes[index];
            result.node_tags[i][j] = node.tag;
            result.node_labels[i][j] = static_cast<int>(node.label);
            result.values[i][j] = element.thickness;
        }
    }
}

}  // namespace

void BuildFillerMesh(QX_FILLER_data_s* filler, unsigned int owner_tag) {
    FillerMeshBuilder builder;
    builder.filler = filler;
    builder.owner_tag = owner_tag;
    RunMeshBuild(builder);
}

void ColorFillerMesh(QX_THICKNESS_data_s* record, unsigned int owner_tag) {
    if (record == nullptr || owner_tag == 0 || !FillerReady(record->filler)) return;
    QX_FILLER_data_s const& filler = record->filler;
    ZD_SF_mesh_elem_node_result_s& result = record->filler_result;

    // The old count tells the release how many slots there are, so it must run before the count is
    // cleared.
    ReleaseColorData(result.elem_count, result);
    result.elem_count = 0;
    result.mesh_tag = filler.mesh_tag;
    AllocateColorData(result, filler.elem_count, kQuadNodes);
    // The count is set only once the arrays exist. FillerReady lets a negative count through, so
    // -3 becomes 0 here.
    result.elem_count = filler.elem_count > 0 ? filler.elem_count : 0;

    FillFillerColorData(filler, result);
    auto* owner = static_cast<KRV::OM::Object*>(TAG_ask_pointer_of_tag(owner_tag));
    AttachDecoration(result.mesh_tag, MakeDecoration(owner, result));

    // Released only after the decoration has been made from the filled arrays, and again while the
    // count still holds.
    ReleaseColorData(result.elem_count, result);
    result.elem_count = 0;
}

}  // namespace vorn_cae
