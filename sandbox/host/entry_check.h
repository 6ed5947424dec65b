// The cheap check every stand-in operation enters through, and the untraced host entry points the
// thickness-analysis stand-in uses for its own work.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/sandbox_host.h"

namespace vorn_sandbox {

using TraceArgs = std::vector<std::pair<std::string, TraceValue>>;

/// An integer trace argument.
template <class T>
TraceValue Int(T value) {
    return TraceValue(static_cast<std::int64_t>(value));
}

/// Enters operation `op`: when instrumentation is off this is one predictable branch. Otherwise
/// the call is recorded (with the arguments `make_args()` gives, built only while tracing) and may
/// throw an injected fault before the operation does anything.
template <class MakeArgs>
inline void Enter(char const* op, MakeArgs const& make_args) {
    if (!g_instrumented) return;
    EnterSlow(
        op, [](void const* context) { return (*static_cast<MakeArgs const*>(context))(); },
        &make_args);
}

/// Enters an operation that has no arguments worth recording.
inline void Enter(char const* op) {
    if (!g_instrumented) return;
    EnterSlow(op, nullptr, nullptr);
}

/// `SM_calloc` for the stand-ins' own arrays: zero-filled, counted in `outstanding` and
/// `outstanding_bytes`, but neither traced nor counted in `allocations` nor open to faults.
VORN_SANDBOX_HOST_API void* UntracedCalloc(unsigned long long count, unsigned long long size);

/// `SM_free` without tracing, for the stand-ins' own releases; null is accepted.
VORN_SANDBOX_HOST_API void UntracedFree(void* pointer);

}  // namespace vorn_sandbox
