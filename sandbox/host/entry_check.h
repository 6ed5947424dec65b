// What every stand-in operation enters through, and the untraced host entry points the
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

/// Records a call of operation `op` (with the arguments `make_args()` gives, built only while
/// tracing) and throws an armed fault before the operation does anything. Every operation starts
/// with `if (g_instrumented) Instrument(...)`, so that with instrumentation off it pays one
/// predictable branch and nothing else: not even the arguments' capture is built.
template <class MakeArgs>
void Instrument(char const* op, MakeArgs const& make_args) {
    EnterSlow(
        op, [](void const* context) { return (*static_cast<MakeArgs const*>(context))(); },
        &make_args);
}

/// `Instrument` for an operation without arguments worth recording.
inline void Instrument(char const* op) {
    EnterSlow(op, nullptr, nullptr);
}

/// `SM_calloc` for the stand-ins' own arrays: zero-filled, counted in `outstanding` and
/// `outstanding_bytes`, but neither traced nor counted in `allocations` nor open to faults or the
/// budget. Throws `std::bad_alloc` when the C library has no storage left.
VORN_SANDBOX_HOST_API void* UntracedCalloc(unsigned long long count, unsigned long long size);

/// `SM_free` without tracing, for the stand-ins' own releases; null is accepted.
VORN_SANDBOX_HOST_API void UntracedFree(void* pointer);

/// Records how the mesh `mesh_tag` was last switched (1 shown, 0 hidden); part of the session, so
/// `Reset` forgets it.
VORN_SANDBOX_HOST_API void SetMeshDisplay(unsigned int mesh_tag, int state);
/// How the mesh was last switched: 1 shown, 0 hidden, -1 never switched.
VORN_SANDBOX_HOST_API int MeshDisplay(unsigned int mesh_tag);

}  // namespace vorn_sandbox
