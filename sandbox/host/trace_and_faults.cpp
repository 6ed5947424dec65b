// The call trace and fault injection every stand-in operation enters through.
#include <cstring>
#include <exception>

#include "host/host_internal.h"

namespace vorn_sandbox {

// Keeps the current session's call trace, call count and armed fault, and applies them as an
// operation is entered. Setters that change tracing, counting or the fault then recompute
// `g_instrumented`, which is true while one of the three has work to do. `EnterSlow` counts first,
// records next and tests the fault last, so a call that throws is already in the count and the
// trace.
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
    Now().trace.push_back(std::move(entry));
}

/// Whether the armed fault fires at this call of `op`.
bool FiresNow(FaultState& fault, char const* op) {
    switch (fault.trigger) {
        case FaultState::Trigger::None:
            return false;
        case FaultState::Trigger::NthOfOp:
            // The count moves only on a name match, because `&&` stops at a mismatch. From 0 with
            // `nth` 2, the first matching call makes it 1 and the second fires.
            return std::strcmp(op, fault.op.c_str()) == 0 && ++fault.count == fault.nth;
        case FaultState::Trigger::Countdown:
            // The old value is compared, so with 2 calls left two calls pass and the third fires.
            return fault.calls_left-- == 0;
    }
    return false;
}

void Arm(FaultState const& fault) {
    Now().fault = fault;
    UpdateInstrumented();
}

}  // namespace

void UpdateInstrumented() {
    Session const& now = Now();
    bool const armed = now.fault.trigger != FaultState::Trigger::None && !now.fault.fired;
    g_instrumented = now.tracing || now.counting || armed;
}

void EnterSlow(char const* op, TraceArgs (*args)(void const* context), void const* context) {
    Session& now = Now();
    if (now.counting) ++now.calls;
    if (now.tracing) Record(op, args, context);
    FaultState& fault = Now().fault;
    if (fault.fired || !FiresNow(fault, op)) return;
    // Marked before the throw, so the fault fires once and `UpdateInstrumented` no longer sees it
    // as armed.
    fault.fired = true;
    UpdateInstrumented();
    if (fault.kind == FaultKind::Host) throw KRV::Error::Exception(InjectedFaultMessage());
    throw InjectedStdFault();
}

void EnterNoThrow(char const* op) {
    // The fault is not consulted here, so these calls reach the count but do not advance a
    // countdown.
    Session& now = Now();
    if (now.counting) ++now.calls;
    if (now.tracing) Record(op, nullptr, nullptr);
}

void SetTracing(bool on) {
    Now().tracing = on;
    UpdateInstrumented();
}

bool Tracing() {
    return Now().tracing;
}

std::vector<TraceEntry> const& Trace() {
    return Now().trace;
}

void ClearTrace() {
    Now().trace.clear();
}

void SetCallCounting(bool on) {
    Session& now = Now();
    now.counting = on;
    // Switching off keeps the total, so `CallCount` can still be read afterwards.
    if (on) now.calls = 0;
    UpdateInstrumented();
}

std::uint64_t CallCount() {
    return Now().calls;
}

void InjectFault(std::string const& op, int nth, FaultKind kind) {
    FaultState fault;
    fault.trigger = FaultState::Trigger::NthOfOp;
    fault.op = op;
    fault.nth = nth;
    fault.kind = kind;
    Arm(fault);
}

void FailAtCall(long long calls, FaultKind kind) {
    FaultState fault;
    if (calls >= 0) fault.trigger = FaultState::Trigger::Countdown;
    fault.calls_left = calls;
    fault.kind = kind;
    Arm(fault);
}

void ClearFault() {
    Arm(FaultState());
}

bool FaultFired() {
    return Now().fault.fired;
}

char const* InjectedFaultMessage() {
    return "sandbox: injected fault";
}

}  // namespace vorn_sandbox
