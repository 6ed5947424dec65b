// The call trace and fault injection every stand-in operation enters through.
#include <cstring>
#include <exception>

#include "host/host_internal.h"

namespace vorn_sandbox {

bool g_instrumented = false;

namespace {

/// The plain standard exception an armed fault of kind `Std` throws.
class InjectedStdFault final : public std::exception {
public:
    char const* what() const noexcept override { return InjectedFaultMessage(); }
};

void Record(char const* op, TraceArgs (*args)(void const*), void const* context) {
    TraceEntry entry;
    entry.op = op;
    if (args) entry.args = args(context);
    g_host.trace.push_back(std::move(entry));
}

}  // namespace

void UpdateInstrumented() {
    FaultState const& fault = g_host.fault;
    g_instrumented = g_host.tracing || g_host.counting || (fault.armed && !fault.fired);
}

void EnterSlow(char const* op, TraceArgs (*args)(void const* context), void const* context) {
    if (g_host.counting) ++g_host.calls;
    if (g_host.tracing) Record(op, args, context);
    FaultState& fault = g_host.fault;
    if (!fault.armed || fault.fired || std::strcmp(op, fault.op.c_str()) != 0) return;
    if (++fault.count != fault.nth) return;
    fault.fired = true;
    UpdateInstrumented();
    if (fault.kind == FaultKind::Host) throw KRV::Error::Exception(InjectedFaultMessage());
    throw InjectedStdFault();
}

void EnterNoThrow(char const* op) {
    if (g_host.counting) ++g_host.calls;
    if (g_host.tracing) Record(op, nullptr, nullptr);
}

void SetTracing(bool on) {
    g_host.tracing = on;
    UpdateInstrumented();
}

bool Tracing() {
    return g_host.tracing;
}

std::vector<TraceEntry> const& Trace() {
    return g_host.trace;
}

void ClearTrace() {
    g_host.trace.clear();
}

void SetCallCounting(bool on) {
    g_host.counting = on;
    if (on) g_host.calls = 0;
    UpdateInstrumented();
}

std::uint64_t CallCount() {
    return g_host.calls;
}

void InjectFault(std::string const& op, int nth, FaultKind kind) {
    FaultState& fault = g_host.fault;
    fault.armed = true;
    fault.fired = false;
    fault.op = op;
    fault.nth = nth;
    fault.count = 0;
    fault.kind = kind;
    UpdateInstrumented();
}

void ClearFault() {
    g_host.fault = FaultState();
    UpdateInstrumented();
}

bool FaultFired() {
    return g_host.fault.fired;
}

char const* InjectedFaultMessage() {
    return "sandbox: injected fault";
}

}  // namespace vorn_sandbox
