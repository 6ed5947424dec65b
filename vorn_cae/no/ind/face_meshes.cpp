// The face meshes: the builder of one face's triangle mesh, the colour data sized for all faces, a
// fresh decoration per face mesh at set-up, and the update that writes only the values that
// changed into existing decorations.
#include "face_meshes.h"

#include <cmath>

#include "color_data.h"
#include "krv_caefem.h"
#include "krv_part.h"
#include "krv_system.h"
#include "mesh_build.h"
#include "qx_thickness.h"
#include "record_lookup.h"
#include "triangle_mesh_builder.h"

namespace vorn_cae {
namespace {

// Face property that the thickness-analysis library expects switched off once a face's mesh is
// built.
constexpr int kFaceMeshProperty = 2;

// Values that differ by no more than this are the same on screen; NaN always counts as changed.
constexpr double kUnchangedTolerance = 1e-10;

// The mesh of one face, on the current part's rm part or the face itself; display nodes from the
// nodes' entries for this face, labelled as they are. Nothing is built for a face that has a mesh
// already, and no mesh is made for a face without elements.
struct FaceMeshBuilder : TriangleMeshBuilder {
    static constexpr int kSourceLine = 223;

    unsigned int face_tag = 0;
    QX_FACE_MESH_INFO_s* info = nullptr;

    FaceMeshBuilder(QX_THICKNESS_data_s* face_record, unsigned int face) : face_tag(face) {
        record = face_record;
        entries_of_own_face = false;
        entry_face = face;
        display_tag = &QX_NODE_FACE_ENTRY_s::face_node_tag;
    }

    unsigned int* CheckInputs() {
        info = FindFaceInfo(record, face_tag);
        if (info == nullptr || info->mesh_tag != 0) return nullptr;
        list = info->elems;
        return &info->mesh_tag;
    }
    unsigned int FallbackOwner() const { return face_tag; }
    bool MakesMesh() const { return info->elem_count > 0; }
    int ElementCount() const { return info->elem_count; }
    void StoreElementTag(int i, unsigned int tag) { Element(i)->face_elem_tag = tag; }
    void EndCleanBuild() {
        QX_face_set_prop_on_off(record, 1, &info->face_tag, kFaceMeshProperty, 0);
    }
};

// The render mesh's old decorations go at the next update: the second object first.
void LogOldDecorations(KRV::CaeFem::RendMesh* rend_mesh) {
    KRV::CaeFemDisp::ColorByElNodeDecor* aux_decor = rend_mesh->GetAuxDecor();
    KRV::CaeFemDisp::ColorByElNodeDecor* decor = rend_mesh->GetDecor();
    if (aux_decor != nullptr) UPDATE_log_entity_to_delete(OM_ask_object_tag(aux_decor));
    if (decor != nullptr) UPDATE_log_entity_to_delete(OM_ask_object_tag(decor));
}

// The decoration of a face mesh, reached the way the update needs it; null when any link is
// missing.
KRV::CaeFemDisp::ColorByElNodeDecor* FaceDecoration(QX_FACE_MESH_INFO_s const& info) {
    if (info.mesh_tag == 0) return nullptr;
    auto* mesh = static_cast<KRV::CaeFem::TransMesh*>(TAG_ask_pointer_of_tag(info.mesh_tag));
    if (mesh == nullptr) return nullptr;
    KRV::CaeFem::RendMesh* rend_mesh = mesh->GetRendMesh();
    if (rend_mesh == nullptr) return nullptr;
    return rend_mesh->GetDecor();
}

bool Changed(double fresh, double held) {
    return !(std::fabs(fresh - held) <= kUnchangedTolerance);
}

// The element table and the fresh values are read once per face: the host's calls in the loop
// change neither.
void WriteChangedValues(QX_THICKNESS_data_s* record, QX_FACE_MESH_INFO_s const& info,
                        KRV::CaeFemDisp::ColorByElNodeDecor* decor, bool& found) {
    if (info.elems == nullptr) return;
    QX_ELEMENT_s const* const elements = record->elements;
    int const element_count = record->element_count;
    double* const* const values = record->plot_result.values;
    for (int i = 0; i < info.elem_count; ++i) {
        int const k = info.elems[i];
        if (k < 0 || k >= element_count) continue;
        auto const* element = static_cast<KRV::CaeFem::TransElem const*>(
            TAG_ask_pointer_of_tag(elements[k].face_elem_tag));
        if (element == nullptr) continue;
        double const* const fresh = values[i];
        for (int j = 0; j < 3; ++j) {
            double const held = decor->GetValue(element, j, &found);
            if (found && Changed(fresh[j], held)) decor->SetValue(element, j, fresh[j]);
        }
    }
}

}  // namespace

void BuildFaceMesh(QX_THICKNESS_data_s* record, unsigned int face_tag) {
    if (record == nullptr) return;
    FaceMeshBuilder builder(record, face_tag);
    RunMeshBuild(builder);
}

void AllocateFaceColorData(QX_THICKNESS_data_s* record) {
    ReleaseColorData(record->plot_capacity, record->plot_result);
    record->plot_capacity = 0;
    record->plot_result.mesh_tag = 0;
    record->plot_result.elem_count = 0;
    int const total = record->plot_element_total;
    AllocateColorData(record->plot_result, total, 3);
    // Counted only once every array exists: an allocation that fails part-way leaves colour data
    // that describe nothing, not elements without arrays.
    record->plot_result.elem_count = total;
    record->plot_capacity = total > 0 ? total : 0;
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
    FillFaceSlots(StartColorFill(record), info->elems, info->elem_count, face_tag);
    return true;
}

void ColorFace(QX_THICKNESS_data_s* record, unsigned int face_tag) {
    PartContext const context = ReadPartContext();
    if (record == nullptr || face_tag == 0 || context.work_part == 0 || context.root_part == 0) {
        return;
    }
    QX_FACE_MESH_INFO_s const* info = FindFaceInfo(record, face_tag);
    if (info == nullptr || info->mesh_tag == 0) return;
    if (!FillFaceColorData(record, face_tag)) return;

    auto* mesh = static_cast<KRV::CaeFem::TransMesh*>(TAG_ask_pointer_of_tag(info->mesh_tag));
    if (mesh == nullptr) return;
    KRV::CaeFem::RendMesh* rend_mesh = mesh->GetRendMesh();
    if (rend_mesh != nullptr) LogOldDecorations(rend_mesh);

    unsigned int const owner_tag = ChooseOwnerTag(context, face_tag);
    auto* owner = static_cast<KRV::OM::Object*>(TAG_ask_pointer_of_tag(owner_tag));
    KRV::CaeFemDisp::ColorByElNodeDecor* decor = MakeDecoration(owner, record->plot_result);
    if (rend_mesh != nullptr) rend_mesh->SetDecor(decor);
}

void UpdateFaceColors(QX_THICKNESS_data_s* record) {
    bool found = false;
    if (record->faces == nullptr) return;
    for (int f = 0; f < record->face_count; ++f) {
        QX_FACE_ENTRY_s const& face = record->faces[f];
        FillFaceColorData(record, face.face_tag);
        QX_FACE_MESH_INFO_s const* info = FindFaceInfo(record, face.face_tag);
        if (info == nullptr) continue;
        KRV::CaeFemDisp::ColorByElNodeDecor* decor = FaceDecoration(*info);
        if (decor == nullptr) continue;
        // A face the colour data cannot hold was not filled: it has nothing fresh to compare.
        if (info->elem_count > record->plot_capacity) continue;
        WriteChangedValues(record, *info, decor, found);
    }
}

}  // namespace vorn_cae
