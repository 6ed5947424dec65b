// The filler mesh's colours: one thickness per quadrilateral, painted at all four of its nodes.
#include "krv_system.h"
#include "labels.h"
#include "qx_thickness.h"
#include "qx_thickness_cae_internal.h"

namespace vorn_cae {
namespace {

constexpr int kQuadNodes = 4;

bool FillerReady(QX_FILLER_data_s const& filler) {
    return filler.mesh_tag != 0 && filler.node_count != 0 && filler.elem_count != 0 &&
           filler.nodes != nullptr && filler.elems != nullptr;
}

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

void ColorFillerMesh(QX_THICKNESS_data_s* record, unsigned int owner_tag) {
    if (record == nullptr || owner_tag == 0 || !FillerReady(record->filler)) return;
    QX_FILLER_data_s const& filler = record->filler;
    ZD_SF_mesh_elem_node_result_s& result = record->filler_result;

    ReleaseElemNodeResult(result.elem_count, result);
    result.elem_count = 0;
    result.mesh_tag = filler.mesh_tag;
    AllocateElemNodeResult(result, filler.elem_count, kQuadNodes);
    result.elem_count = filler.elem_count > 0 ? filler.elem_count : 0;

    FillFillerColorData(filler, result);
    auto* owner = static_cast<KRV::OM::Object*>(TAG_ask_pointer_of_tag(owner_tag));
    AttachDecoration(result.mesh_tag, MakeDecoration(owner, result));

    ReleaseElemNodeResult(result.elem_count, result);
    result.elem_count = 0;
}

}  // namespace vorn_cae
