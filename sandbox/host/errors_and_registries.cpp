// The host's error classes, which record what their catch-block operations receive, and the
// callback and localisation registries that loaded libraries announce themselves in.
#include <algorithm>
#include <cstring>

#include "host/host_internal.h"

using vorn_sandbox::g_host;
using vorn_sandbox::g_instrumented;
using vorn_sandbox::Instrument;
using vorn_sandbox::Int;
using vorn_sandbox::TraceArgs;

// ---------------------------------------------------------------------------------------------
// Errors

namespace KRV {
namespace Error {

namespace {

// Treats null as an empty message and keeps at most 127 characters, so the terminator always fits
// in the 128-byte buffer.
void CopyMessage(char (&to)[128], char const* from) {
    std::size_t length = from ? std::strlen(from) : 0;
    length = std::min(length, sizeof to - 1);  // longer messages are cut
    // Self-assignment passes the same buffer as source and target, which memmove allows and memcpy
    // does not.
    if (length) std::memmove(to, from, length);
    to[length] = '\0';
}

}  // namespace

Exception::Exception() noexcept : m_message() {}

Exception::Exception(char const* message) noexcept : m_message() {
    CopyMessage(m_message, message);
}

// The text lives in a fixed array inside the object, so copying allocates nothing and can keep its
// noexcept promise.
Exception::Exception(Exception const& other) noexcept : std::exception(other), m_message() {
    CopyMessage(m_message, other.m_message);
}

Exception& Exception::operator=(Exception const& other) noexcept {
    CopyMessage(m_message, other.m_message);
    return *this;
}

Exception::~Exception() = default;

char const* Exception::what() const noexcept {
    return m_message;
}

// Appends the record that Report and Acknowledge later mark, so it has to run before them. An
// armed fault leaves no record, and the flags go into the record but not into the trace.
void Exception::SetLocation(char const* file, int line, int flags) const {
    if (g_instrumented)
        Instrument("Exception", [=] {
            return TraceArgs{{"file", std::string(file ? file : "")}, {"line", Int(line)}};
        });
    vorn_sandbox::ErrorRecord record;
    record.message = m_message;
    record.file = file ? file : "";
    record.line = line;
    record.location_flags = flags;
    g_host.errors.push_back(std::move(record));
}

// Marks the newest record, whichever exception object made it; with no record yet, the call is
// only instrumented.
void Exception::Report() const {
    if (g_instrumented) Instrument("Exception::Report");
    if (!g_host.errors.empty()) g_host.errors.back().reported = true;
}

void Exception::Acknowledge(int flags) const {
    if (g_instrumented)
        Instrument("Exception::Acknowledge", [=] { return TraceArgs{{"flags", Int(flags)}}; });
    if (!g_host.errors.empty()) g_host.errors.back().acknowledge_flags = flags;
}

// An armed fault leaves this constructor by exception, so the object never exists and its
// destructor does not run.
Severe::Severe() {
    if (g_instrumented) Instrument("Severe::Severe");
}

Severe::~Severe() {
    // A destructor must not throw, so an armed fault never fires here.
    vorn_sandbox::EnterNoThrow("Severe::~Severe");
}

// The result refers to one static object that the next conversion overwrites, so a caller that
// needs the message longer must copy it.
Exception const& Severe::Convert(std::exception const& caught) {
    if (g_instrumented) Instrument("Severe::Convert");
    static Exception converted;
    converted = Exception(caught.what());
    return converted;
}

}  // namespace Error
}  // namespace KRV

// ---------------------------------------------------------------------------------------------
// Registries: load-time announcements, neither traced nor open to faults

namespace KRV {
namespace System {

// Slots count up and are not reused, so each registrant can be told apart even when several share
// a key.
LibraryCallbackRegistrant::LibraryCallbackRegistrant(char const* key, void* object) {
    vorn_sandbox::Registries& registries = g_host.registries;
    m_slot = registries.next_slot++;
    registries.callbacks.push_back({m_slot, key ? key : "", object});
    ++registries.constructions;
}

LibraryCallbackRegistrant::~LibraryCallbackRegistrant() {
    vorn_sandbox::Registries& registries = g_host.registries;
    auto& callbacks = registries.callbacks;
    // Matches by slot, not key. If slots 1 and 2 share a key, destroying the first leaves the
    // second, which lookups then find.
    callbacks.erase(std::remove_if(callbacks.begin(), callbacks.end(),
                                   [&](auto const& entry) { return entry.slot == m_slot; }),
                    callbacks.end());
    ++registries.destructions;
}

// The earliest surviving registration of a key wins. A registered object may itself be null, and
// only `found` tells that from a missing key.
void* FindLibraryCallback(char const* key, bool* found) {
    if (found) *found = false;
    if (!key) return nullptr;
    for (auto const& entry : g_host.registries.callbacks) {
        if (entry.key != key) continue;
        if (found) *found = true;
        return entry.object;
    }
    return nullptr;
}

namespace L10N {

LibraryRegistrant::LibraryRegistrant(char const* library_name) {
    auto& localised = g_host.registries.localised;
    // The slot is the name's index, which stays valid because the destructor counts the release
    // but leaves the name in the list.
    m_slot = static_cast<int>(localised.size());
    localised.push_back(library_name ? library_name : "");
}

LibraryRegistrant::~LibraryRegistrant() {
    ++g_host.registries.localisation_destructions;
}

}  // namespace L10N
}  // namespace System
}  // namespace KRV

namespace vorn_sandbox {

// Returns a copy in registration order, without the slots, so later registrations do not change
// it.
std::vector<RegistryEntry> Registry() {
    std::vector<RegistryEntry> entries;
    for (auto const& entry : g_host.registries.callbacks)
        entries.push_back({entry.key, entry.object});
    return entries;
}

// Never decreases; subtracting RegistrantDestructions gives the number of registrants still alive.
int RegistrantConstructions() {
    return g_host.registries.constructions;
}

int RegistrantDestructions() {
    return g_host.registries.destructions;
}

std::vector<std::string> LocalisedLibraries() {
    return g_host.registries.localised;
}

int LocalisationDestructions() {
    return g_host.registries.localisation_destructions;
}

}  // namespace vorn_sandbox
