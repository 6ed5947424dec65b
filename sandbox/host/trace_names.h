// The names under which the host stand-in's operations appear in a trace, each written once. A
// constant is named for the operation it stands for; its value is the name traces, expected
// documents and fault specifications use, which for three operations is shorter than the
// operation's own (`SetDecor`, `SetValue`, and `Exception` for `Exception::SetLocation`).
#pragma once

namespace vorn_sandbox {
namespace trace_name {

// System-services library
constexpr char kAskPointerOfTag[] = "TAG_ask_pointer_of_tag";
constexpr char kAskObjectTag[] = "OM_ask_object_tag";
constexpr char kCalloc[] = "SM_calloc";
constexpr char kFree[] = "SM_free";
constexpr char kCheckShortAttributeValue[] = "Object::CheckShortAttributeValue";
constexpr char kThrowAttributeOutOfRange[] = "Object::ThrowAttributeOutOfRange";
constexpr char kLog[] = "OM__log";
constexpr char kCppAllocate[] = "CppMemory::allocate";
constexpr char kCppDeallocate[] = "CppMemory::deallocate";
constexpr char kExceptionSetLocation[] = "Exception";
constexpr char kExceptionReport[] = "Exception::Report";
constexpr char kExceptionAcknowledge[] = "Exception::Acknowledge";
constexpr char kSevereConstruct[] = "Severe::Severe";
constexpr char kSevereDestroy[] = "Severe::~Severe";
constexpr char kSevereConvert[] = "Severe::Convert";

// Part library
constexpr char kIsDesignInContext[] = "RootPartContext::IsDesignInContext";
constexpr char kGetCoreRootPartContext[] = "GetCoreRootPartContext";
constexpr char kGetCoreWorkPartTag[] = "GetCoreWorkPartTag";
constexpr char kGetCoreRootPartTag[] = "GetCoreRootPartTag";
constexpr char kAskRmPartOfPart[] = "PART_ask_rm_part_of_part";
constexpr char kAskPartOfObject[] = "PART_ask_part_of_object";
constexpr char kSetModified[] = "PART_set_modified";
constexpr char kLogEntityToDelete[] = "UPDATE_log_entity_to_delete";
constexpr char kAdjustPoint[] = "CONTEXT_adjust_point";

// Display library
constexpr char kGetWorkPartEmphasis[] = "GetWorkPartEmphasis";
constexpr char kSetWorkPartEmphasis[] = "SetWorkPartEmphasis";

// Finite-element display-object library
constexpr char kRendMeshSetColor[] = "RendMesh::SetColor";
constexpr char kRendMeshGetDecor[] = "RendMesh::GetDecor";
constexpr char kRendMeshGetAuxDecor[] = "RendMesh::GetAuxDecor";
constexpr char kRendMeshSetDecor[] = "SetDecor";
constexpr char kRendMeshSetShadeMode[] = "RendMesh::SetShadeMode";
constexpr char kRendMeshSetEdgeDisplay[] = "RendMesh::SetEdgeDisplay";
constexpr char kTransMeshAddElements[] = "TransMesh::AddElements";
constexpr char kTransMeshGetRendMesh[] = "TransMesh::GetRendMesh";
constexpr char kTransMeshFactory[] = "TransMeshFactory::object";
constexpr char kTransNodeFactory[] = "TransNodeFactory::object";
constexpr char kTransElemFactory[] = "TransElemFactory::object";
constexpr char kDecorGetValue[] = "ColorByElNodeDecor::GetValue";
constexpr char kDecorSetValue[] = "SetValue";
constexpr char kDecorFactory[] = "ColorByElNodeDecorFactory::Object";

}  // namespace trace_name
}  // namespace vorn_sandbox
