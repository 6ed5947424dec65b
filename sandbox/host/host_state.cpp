// The host stand-in's state and its reset, configuration, work-part emphasis and mesh display
// control.
#include "host/host_internal.h"

namespace vorn_sandbox {

HostState& g_host = *new HostState();

void Reset() {
    g_host.session = std::make_unique<Session>();
    g_host.db.Clear();
    if (++g_host.generation == 0) ++g_host.generation;  // 0 marks a released block
    UpdateInstrumented();
}

HostConfig& Config() {
    return Now().config;
}

bool Emphasis() {
    return Now().emphasis;
}

void SetEmphasis(bool on) {
    Now().emphasis = on;
}

std::vector<ErrorRecord> const& Errors() {
    return Now().errors;
}

void SetMeshDisplay(unsigned int mesh_tag, int state) {
    Db().mesh_display[mesh_tag] = state;
}

int MeshDisplay(unsigned int mesh_tag) {
    auto const& states = Db().mesh_display;
    auto found = states.find(mesh_tag);
    return found == states.end() ? -1 : found->second;
}

}  // namespace vorn_sandbox
