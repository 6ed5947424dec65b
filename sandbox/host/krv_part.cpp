// The host's part library: part context, rm parts, part bookkeeping, deletion logging and point
// adjustment between geometry contexts.
#include "host/host_internal.h"
#include "host/trace_names.h"

using vorn_sandbox::Db;
using vorn_sandbox::g_instrumented;
using vorn_sandbox::Instrument;
using vorn_sandbox::Int;
using vorn_sandbox::Now;
using vorn_sandbox::TraceArgs;
namespace trace_name = vorn_sandbox::trace_name;

namespace KRV {
namespace Part {
namespace Context {

// Answers part queries from the session's configuration and the database, and records what callers
// report there. The context getters copy configured values, while the part and object lookups give
// 0 when they find nothing. Modified parts and objects to delete are only appended to lists, in
// call order; nothing is deleted here.
RootPartContext::RootPartContext(bool design_in_context) noexcept
    : m_design_in_context(design_in_context) {}
RootPartContext::RootPartContext(RootPartContext const& other) noexcept = default;
RootPartContext& RootPartContext::operator=(RootPartContext const& other) noexcept = default;
RootPartContext::~RootPartContext() = default;

bool RootPartContext::IsDesignInContext() const {
    if (g_instrumented) Instrument(trace_name::kIsDesignInContext);
    return m_design_in_context;
}

RootPartContext GetCoreRootPartContext() {
    if (g_instrumented) Instrument(trace_name::kGetCoreRootPartContext);
    return RootPartContext(Now().config.design_in_context);
}

unsigned int GetCoreWorkPartTag() {
    if (g_instrumented) Instrument(trace_name::kGetCoreWorkPartTag);
    return Now().config.work_part;
}

unsigned int GetCoreRootPartTag() {
    if (g_instrumented) Instrument(trace_name::kGetCoreRootPartTag);
    return Now().config.root_part;
}

}  // namespace Context
}  // namespace Part
}  // namespace KRV

unsigned int PART_ask_rm_part_of_part(unsigned int part) {
    if (g_instrumented)
        Instrument(trace_name::kAskRmPartOfPart, [=] { return TraceArgs{{"part", Int(part)}}; });
    auto const& rm_parts = Db().rm_parts;
    auto found = rm_parts.find(part);
    // A part without an entry gives 0, and asking adds none.
    return found == rm_parts.end() ? 0 : found->second;
}

unsigned int PART_ask_part_of_object(unsigned int object) {
    if (g_instrumented)
        Instrument(trace_name::kAskPartOfObject, [=] {
            return TraceArgs{{"object", Int(object)}};
        });
    KRV::OM::Object const* live = vorn_sandbox::LiveObject(object);
    return live ? vorn_sandbox::HeaderOf(live)->part : 0;
}

void PART_set_modified(unsigned int part) {
    if (g_instrumented)
        Instrument(trace_name::kSetModified, [=] { return TraceArgs{{"part", Int(part)}}; });
    // Appended without a check, so a part marked twice is listed twice.
    Db().modified_parts.push_back(part);
}

void UPDATE_log_entity_to_delete(unsigned int object) {
    if (g_instrumented)
        Instrument(trace_name::kLogEntityToDelete, [=] { return TraceArgs{{"tag", Int(object)}}; });
    vorn_sandbox::Database& db = Db();
    // The liveness test comes first so that `logged` is indexed only with a live object's tag. The
    // flag then keeps a repeated call from adding a second entry to `pending`.
    if (!vorn_sandbox::LiveObject(object) || db.logged[object]) return;
    db.logged[object] = 1;
    db.pending.push_back(object);
}

void CONTEXT_adjust_point(CONTEXT_geometry_e from, double const* from_point, CONTEXT_geometry_e to,
                          double* to_point) {
    if (g_instrumented)
        Instrument(trace_name::kAdjustPoint, [=] {
            return TraceArgs{{"from", Int(from)}, {"to", Int(to)}};
        });
    if (!from_point || !to_point) return;
    double const* offset = Now().config.adjust_offset;
    // The offset is added whatever `from` and `to` are, even when equal: {10, 0, 0} takes {1, 2,
    // 3} to {11, 2, 3}. Each coordinate is read before its slot is written, so both pointers may
    // name the same array.
    for (int i = 0; i < 3; ++i)
        to_point[i] = from_point[i] + offset[i];
}
