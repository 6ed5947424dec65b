// The element-node result record: allocation in the order the host's release expects, release
// through the thickness-analysis library, and the colour decoration made from it.
#include "krv_system.h"
#include "qx_thickness.h"
#include "qx_thickness_cae_internal.h"

namespace vorn_cae {
namespace {

template <class T>
T* Calloc(long long count) {
    return static_cast<T*>(SM_calloc(static_cast<unsigned long long>(count), sizeof(T)));
}

// Points the record at no arrays; what it pointed at is released or not its own.
void ForgetArrays(ZD_SF_mesh_elem_node_result_s& result) {
    result.elem_tags = nullptr;
    result.elem_labels = nullptr;
    result.node_counts = nullptr;
    result.node_tags = nullptr;
    result.node_labels = nullptr;
    result.values = nullptr;
}

}  // namespace

void AllocateElemNodeResult(ZD_SF_mesh_elem_node_result_s& result, int slots, int nodes) {
    if (slots < 0 || nodes < 0) return;
    // Built aside and committed whole, so that an allocation failing part-way leaves the record
    // as it was and nothing behind.
    ZD_SF_mesh_elem_node_result_s fresh = result;
    ForgetArrays(fresh);
    try {
        fresh.elem_tags = Calloc<unsigned int>(slots);
        fresh.elem_labels = Calloc<int>(slots);
        fresh.node_counts = Calloc<int>(slots);
        for (int i = 0; i < slots; ++i) {
            fresh.node_counts[i] = nodes;
        }
        fresh.node_tags = Calloc<unsigned int*>(slots);
        fresh.node_labels = Calloc<int*>(slots);
        fresh.values = Calloc<double*>(slots);
        for (int i = 0; i < slots; ++i) {
            fresh.node_tags[i] = Calloc<unsigned int>(nodes);
            fresh.node_labels[i] = Calloc<int>(nodes);
            fresh.values[i] = Calloc<double>(nodes);
        }
    } catch (...) {
        // The pointer arrays are zero-filled, so slots not reached release as null.
        QX_free_fringe_plot_thickness_data(slots, &fresh);
        throw;
    }
    result = fresh;
}

void ReleaseElemNodeResult(int slots, ZD_SF_mesh_elem_node_result_s& result) {
    QX_free_fringe_plot_thickness_data(slots, &result);
    // Nothing released may be reached again through the record, whatever the release left.
    ForgetArrays(result);
}

KRV::CaeFemDisp::ColorByElNodeDecor* MakeDecoration(KRV::OM::Object* owner,
                                                    ZD_SF_mesh_elem_node_result_s& result) {
    return KRV::CaeFemDisp::ColorByElNodeDecorFactory::Object(owner, result.elem_count,
                                                              result.elem_tags, result.node_counts,
                                                              result.node_tags, result.values, 1.0);
}

void AttachDecoration(unsigned int mesh_tag, KRV::CaeFemDisp::ColorByElNodeDecor* decor) {
    auto* mesh = static_cast<KRV::CaeFem::TransMesh*>(TAG_ask_pointer_of_tag(mesh_tag));
    if (mesh == nullptr) return;
    KRV::CaeFem::RendMesh* rend_mesh = mesh->GetRendMesh();
    if (rend_mesh == nullptr) return;
    rend_mesh->SetDecor(decor);
}

}  // namespace vorn_cae
