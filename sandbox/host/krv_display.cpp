// The host's display library: work-part emphasis.
#include "host/host_internal.h"
#include "host/trace_names.h"

using vorn_sandbox::g_instrumented;
using vorn_sandbox::Instrument;
using vorn_sandbox::Int;
using vorn_sandbox::Now;
using vorn_sandbox::TraceArgs;
namespace trace_name = vorn_sandbox::trace_name;

namespace KRV {
namespace Display {

// Keeps one emphasis flag in the current session's state: the setter overwrites it and the getter
// reads it back, with no nesting or count.
bool Emphasis::GetWorkPartEmphasis() {
    if (g_instrumented) Instrument(trace_name::kGetWorkPartEmphasis);
    return Now().emphasis;
}

void Emphasis::SetWorkPartEmphasis(bool on) {
    // Traced before the store, so the flag is still unchanged while `Instrument` runs.
    if (g_instrumented)
        Instrument(trace_name::kSetWorkPartEmphasis, [=] { return TraceArgs{{"on", Int(on)}}; });
    Now().emphasis = on;
}

}  // namespace Display
}  // namespace KRV
