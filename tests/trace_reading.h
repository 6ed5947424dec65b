// Reading the sandbox's call trace in tests: finding and counting calls, their names, and their
// arguments. The functions that take no trace read the current one (`vorn_sandbox::Trace()`); an
// argument that is missing or of another type is a test failure, named after the call.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "host/sandbox_host.h"

namespace vorn_test {

using vorn_sandbox::TraceEntry;

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

/// Index of the first traced call named `op` at or after `from`, or `kNotFound`.
inline std::size_t FindOp(std::vector<TraceEntry> const& trace, std::string const& op,
                          std::size_t from = 0) {
    for (std::size_t i = from; i < trace.size(); ++i) {
        if (trace[i].op == op) return i;
    }
    return kNotFound;
}

/// Index of the last traced call named `op`, or `kNotFound`.
inline std::size_t FindLastOp(std::vector<TraceEntry> const& trace, std::string const& op) {
    for (std::size_t i = trace.size(); i-- > 0;) {
        if (trace[i].op == op) return i;
    }
    return kNotFound;
}

/// Number of traced calls named `op`.
inline int CountOp(std::vector<TraceEntry> const& trace, std::string const& op) {
    int n = 0;
    for (TraceEntry const& entry : trace)
        n += entry.op == op ? 1 : 0;
    return n;
}

/// The traced calls named `op`, in order.
inline std::vector<TraceEntry> Calls(std::string const& op,
                                     std::vector<TraceEntry> const& trace = vorn_sandbox::Trace()) {
    std::vector<TraceEntry> calls;
    for (TraceEntry const& entry : trace) {
        if (entry.op == op) calls.push_back(entry);
    }
    return calls;
}

/// The names of the traced calls from `from` on.
inline std::vector<std::string> Ops(std::vector<TraceEntry> const& trace = vorn_sandbox::Trace(),
                                    std::size_t from = 0) {
    std::vector<std::string> ops;
    for (std::size_t i = from; i < trace.size(); ++i)
        ops.push_back(trace[i].op);
    return ops;
}

/// The names of the traced calls among `wanted`, in order.
inline std::vector<std::string> OpsAmong(std::vector<std::string> const& wanted) {
    std::vector<std::string> ops;
    for (TraceEntry const& entry : vorn_sandbox::Trace()) {
        for (std::string const& name : wanted) {
            if (entry.op == name) {
                ops.push_back(entry.op);
                break;
            }
        }
    }
    return ops;
}

/// The argument `name` of a traced call, or null.
inline vorn_sandbox::TraceValue const* FindArg(TraceEntry const& entry, std::string const& name) {
    for (auto const& arg : entry.args) {
        if (arg.first == name) return &arg.second;
    }
    return nullptr;
}

/// An integer argument of a traced call; `fallback` when it is missing or no integer.
inline std::int64_t IntArg(TraceEntry const& entry, std::string const& name,
                           std::int64_t fallback = 0) {
    vorn_sandbox::TraceValue const* value = FindArg(entry, name);
    if (value == nullptr) {
        ADD_FAILURE() << entry.op << " has no argument " << name;
        return fallback;
    }
    if (auto const* i = std::get_if<std::int64_t>(value)) return *i;
    ADD_FAILURE() << entry.op << " argument " << name << " is not an integer";
    return fallback;
}

/// A real argument of a traced call (an integer one read as a real); NaN when missing.
inline double RealArg(TraceEntry const& entry, std::string const& name) {
    vorn_sandbox::TraceValue const* value = FindArg(entry, name);
    if (value != nullptr) {
        if (auto const* d = std::get_if<double>(value)) return *d;
        if (auto const* i = std::get_if<std::int64_t>(value)) return static_cast<double>(*i);
    }
    ADD_FAILURE() << entry.op << " has no real argument " << name;
    return std::numeric_limits<double>::quiet_NaN();
}

/// A list-of-integers argument of a traced call (node tags, face lists); empty when missing.
inline std::vector<std::int64_t> IntListArg(TraceEntry const& entry, std::string const& name) {
    vorn_sandbox::TraceValue const* value = FindArg(entry, name);
    if (value == nullptr) {
        ADD_FAILURE() << entry.op << " has no argument " << name;
        return {};
    }
    if (auto const* list = std::get_if<std::vector<std::int64_t>>(value)) return *list;
    ADD_FAILURE() << entry.op << " argument " << name << " is not a list of integers";
    return {};
}

/// An integer argument of every traced call of `op`, in order.
inline std::vector<std::int64_t> IntArgs(std::string const& op, std::string const& name) {
    std::vector<std::int64_t> values;
    for (TraceEntry const& entry : Calls(op))
        values.push_back(IntArg(entry, name));
    return values;
}

}  // namespace vorn_test
