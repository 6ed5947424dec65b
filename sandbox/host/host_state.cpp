// The host stand-in's state and its reset, configuration and work-part emphasis control.
#include "host/host_internal.h"

namespace vorn_sandbox {

HostState& g_host = *new HostState();

void Reset() {
    HostState& host = g_host;
    host.config = HostConfig();
    host.emphasis = false;
    host.db.Clear();
    host.tracing = false;
    host.trace.clear();
    host.counting = false;
    host.fault = FaultState();
    host.errors.clear();
    host.cpp_memory = CppMemoryAccount();
    ResetMemoryAccount();
    UpdateInstrumented();
}

HostConfig& Config() {
    return g_host.config;
}

bool Emphasis() {
    return g_host.emphasis;
}

void SetEmphasis(bool on) {
    g_host.emphasis = on;
}

std::vector<ErrorRecord> const& Errors() {
    return g_host.errors;
}

}  // namespace vorn_sandbox
