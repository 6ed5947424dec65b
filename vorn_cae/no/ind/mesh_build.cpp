// The non-template steps of the mesh build transaction: part context, owner, display nodes and
// elements, styling, error report and rollback.
#include "mesh_build.h"

#include "qx_thickness.h"

namespace vorn_cae {
namespace {

// Where a caught exception is said to have been caught. The host's error log and the reports read
// from it know this library by the source file its builds once lived in, and each build by its
// line there: 598 the filler mesh, 412 the range mesh, 223 a face mesh (each builder's
// `kSourceLine`). They are fixed values of that stamp, kept so that a report reads as it always
// has; they are not files or lines of this tree, whose files are named for what they hold.
constexpr char kSourceFile[] = R"(vorn_cae\no\ind\qx_thickness_cae)";

// Thickness colour numbers of the render mesh: body, element edges, free edges.
constexpr int kBodyColorNumber = 15;
constexpr int kEdgeColorNumber = 8;
constexpr int kFreeEdgeColorNumber = 1;

// Bit of the object flags that says the object need not log its changes.
constexpr unsigned char kNoChangeLogFlag = 4;

void WriteShortAttribute(KRV::CaeFem::RendMesh* rend_mesh, short& attribute, int value) {
    if ((rend_mesh->om_flags & kNoChangeLogFlag) == 0) KRV::OM::OM__log(rend_mesh);
    attribute = static_cast<short>(value);
}

}  // namespace

PartContext ReadPartContext() {
    PartContext context;
    context.design_in_context = KRV::Part::Context::GetCoreRootPartContext().IsDesignInContext();
    context.work_part = KRV::Part::Context::GetCoreWorkPartTag();
    context.root_part = KRV::Part::Context::GetCoreRootPartTag();
    return context;
}

unsigned int CurrentPart(PartContext const& context) {
    return context.design_in_context ? context.root_part : context.work_part;
}

unsigned int ChooseOwnerTag(PartContext const& context, unsigned int fallback_owner) {
    unsigned int const rm_part = PART_ask_rm_part_of_part(CurrentPart(context));
    return rm_part != 0 ? rm_part : fallback_owner;
}

KRV::CaeFem::TransNode* DisplayNodeOf(NodeRecord const& record, KRV::OM::Object* owner,
                                      PartContext const& context) {
    if (*record.display_tag != 0) {
        return static_cast<KRV::CaeFem::TransNode*>(TAG_ask_pointer_of_tag(*record.display_tag));
    }
    double point[3] = {record.position[0], record.position[1], record.position[2]};
    if (context.design_in_context) {
        CONTEXT_adjust_point(CONTEXT_geometry_root_part, record.position,
                             CONTEXT_geometry_work_part, point);
    }
    KRV::CaeFem::TransNode* node =
        KRV::CaeFem::TransNodeFactory::object(owner, record.label, point);
    *record.display_tag = OM_ask_object_tag(node);
    return node;
}

unsigned int AddDisplayElement(KRV::OM::Object* owner, KRV::CaeFem::TransMesh* mesh, int label,
                               SFOM_neutral_elm_types_t type, int node_count,
                               KRV::CaeFem::TransNode** nodes) {
    KRV::CaeFem::TransElem* element =
        KRV::CaeFem::TransElemFactory::object(owner, label, type, node_count, nodes);
    mesh->AddElements(1, &element);
    return OM_ask_object_tag(element);
}

void StyleRenderMesh(KRV::CaeFem::TransMesh* mesh) {
    KRV::CaeFem::RendMesh* rend_mesh = mesh->GetRendMesh();
    if (rend_mesh == nullptr) return;

    int const body_color = QX_GetNewColorIndex(kBodyColorNumber);
    int const edge_color = QX_GetNewColorIndex(kEdgeColorNumber);
    int const free_edge_color = QX_GetNewColorIndex(kFreeEdgeColorNumber);

    rend_mesh->SetColor(body_color);
    WriteShortAttribute(rend_mesh, rend_mesh->edge_color, edge_color);
    if (!rend_mesh->CheckShortAttributeValue(KRV::CaeFem::RendMesh::shrink_percentAttId, 0)) {
        rend_mesh->ThrowAttributeOutOfRange();
    }
    WriteShortAttribute(rend_mesh, rend_mesh->shrink_percent, 0);
    WriteShortAttribute(rend_mesh, rend_mesh->translucency, 0);
    WriteShortAttribute(rend_mesh, rend_mesh->free_edge_color, free_edge_color);
    rend_mesh->SetShadeMode(0);
    rend_mesh->SetEdgeDisplay(1);
}

void ReportBuildException(std::exception const& caught, int source_line) {
    KRV::Error::Severe severe;
    auto const* host_exception = dynamic_cast<KRV::Error::Exception const*>(&caught);
    KRV::Error::Exception const& exception =
        host_exception != nullptr ? *host_exception : KRV::Error::Severe::Convert(caught);
    exception.SetLocation(kSourceFile, source_line, 0);
    exception.Report();
    exception.Acknowledge(0);
}

void RollBackMesh(unsigned int* mesh_tag_slot) {
    if (*mesh_tag_slot != 0) UPDATE_log_entity_to_delete(*mesh_tag_slot);
    *mesh_tag_slot = 0;
    QX_UPDATE_do_update();
}

}  // namespace vorn_cae
