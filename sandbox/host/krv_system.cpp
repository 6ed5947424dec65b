// The host's system-services library: tags and objects, attribute checks and change logging,
// memory, the error classes (which record what their catch-block operations receive), and the
// callback and localisation registries that loaded libraries announce themselves in.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/host_internal.h"
#include "host/memory_account.h"
#include "host/trace_names.h"

using vorn_sandbox::g_host;
using vorn_sandbox::g_instrumented;
using vorn_sandbox::Instrument;
using vorn_sandbox::Int;
using vorn_sandbox::Now;
using vorn_sandbox::TraceArgs;
namespace trace_name = vorn_sandbox::trace_name;

// ---------------------------------------------------------------------------------------------
// Tags and objects

namespace {

// The tag questions come several times per triangle in every build. Their instrumented forms are
// reached through pointers the compiler cannot see through, so that they are not folded back
// into the plain forms, which then need no stack frame.
void* AskPointerInstrumented(unsigned int tag) {
    Instrument(trace_name::kAskPointerOfTag, [=] { return TraceArgs{{"tag", Int(tag)}}; });
    return vorn_sandbox::LiveObject(tag);
}

unsigned int AskTagInstrumented(void const* object) {
    unsigned int const tag = vorn_sandbox::TagOf(static_cast<KRV::OM::Object const*>(object));
    Instrument(trace_name::kAskObjectTag, [=] { return TraceArgs{{"tag", Int(tag)}}; });
    return tag;
}

void* (*volatile const g_ask_pointer_instrumented)(unsigned int) = &AskPointerInstrumented;
unsigned int (*volatile const g_ask_tag_instrumented)(void const*) = &AskTagInstrumented;

}  // namespace

void* TAG_ask_pointer_of_tag(unsigned int tag) {
    if (g_instrumented) return g_ask_pointer_instrumented(tag);
    return vorn_sandbox::LiveObject(tag);
}

unsigned int OM_ask_object_tag(void const* object) {
    if (g_instrumented) return g_ask_tag_instrumented(object);
    return vorn_sandbox::TagOf(static_cast<KRV::OM::Object const*>(object));
}

namespace KRV {
namespace OM {

Object::~Object() = default;

bool Object::CheckShortAttributeValue(AttributeId const& id, short value) const {
    if (g_instrumented)
        Instrument(trace_name::kCheckShortAttributeValue, [=] {
            return TraceArgs{{"value", Int(value)}};
        });
    AttributeId const& shrink = CaeFem::RendMesh::shrink_percentAttId;
    if (id.class_id != shrink.class_id || id.attribute != shrink.attribute) return true;
    if (value == 0 && Now().config.refuse_shrink_zero) return false;
    return value >= 0 && value <= 100;
}

void Object::ThrowAttributeOutOfRange() const {
    if (g_instrumented) Instrument(trace_name::kThrowAttributeOutOfRange);
    throw Error::Exception("attribute out of range");
}

int OM__log(Object* object) {
    using vorn_sandbox::HeaderOf;
    using vorn_sandbox::Sort;
    if (g_instrumented) Instrument(trace_name::kLog);
    if (object && Now().db.ranges.Contains(object) && HeaderOf(object)->sort == Sort::RenderMesh)
        ++static_cast<vorn_sandbox::RenderObject*>(object)->log_count;
    return 0;
}

}  // namespace OM
}  // namespace KRV

// ---------------------------------------------------------------------------------------------
// Memory

void* SM_calloc(unsigned long long count, unsigned long long size) {
    if (g_instrumented)
        Instrument(trace_name::kCalloc, [=] {
            return TraceArgs{{"count", Int(count)}, {"size", Int(size)}};
        });
    void* block = vorn_sandbox::AllocateBlock(count, size, true);
    ++Now().memory.allocations;
    return block;
}

void SM_free(void* pointer) {
    if (g_instrumented) Instrument(trace_name::kFree);
    vorn_sandbox::ReleaseBlock(pointer);
}

namespace KRV {
namespace Memory {

void* CppMemory::allocate(unsigned long long size) {
    if (g_instrumented)
        Instrument(trace_name::kCppAllocate, [=] { return TraceArgs{{"size", Int(size)}}; });
    vorn_sandbox::CppMemoryAccount& account = Now().cpp_memory;
    ++account.allocations;
    account.sizes.push_back(size);
    if (Now().config.allocator_null) return nullptr;
    void* storage = std::malloc(size == 0 ? 1 : static_cast<std::size_t>(size));
    // The host's heap keeps what it handed out for the life of the process, as objects that
    // libraries register may outlive the libraries themselves.
    static std::vector<void*>* const handed_out = new std::vector<void*>();
    handed_out->push_back(storage);
    return storage;
}

void CppMemory::deallocate(void* pointer) {
    if (g_instrumented) Instrument(trace_name::kCppDeallocate);
    ++Now().cpp_memory.deallocations;
    std::free(pointer);
}

}  // namespace Memory
}  // namespace KRV

// ---------------------------------------------------------------------------------------------
// Errors

namespace KRV {
namespace Error {

namespace {

void CopyMessage(char (&to)[128], char const* from) {
    std::size_t length = from ? std::strlen(from) : 0;
    length = std::min(length, sizeof to - 1);  // longer messages are cut
    if (length) std::memmove(to, from, length);
    to[length] = '\0';
}

}  // namespace

Exception::Exception() noexcept : m_message() {}

Exception::Exception(char const* message) noexcept : m_message() {
    CopyMessage(m_message, message);
}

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

void Exception::SetLocation(char const* file, int line, int flags) const {
    if (g_instrumented)
        Instrument(trace_name::kExceptionSetLocation, [=] {
            return TraceArgs{{"file", std::string(file ? file : "")}, {"line", Int(line)}};
        });
    vorn_sandbox::ErrorRecord record;
    record.message = m_message;
    record.file = file ? file : "";
    record.line = line;
    record.location_flags = flags;
    Now().errors.push_back(std::move(record));
}

void Exception::Report() const {
    if (g_instrumented) Instrument(trace_name::kExceptionReport);
    if (!Now().errors.empty()) Now().errors.back().reported = true;
}

void Exception::Acknowledge(int flags) const {
    if (g_instrumented)
        Instrument(trace_name::kExceptionAcknowledge, [=] {
            return TraceArgs{{"flags", Int(flags)}};
        });
    if (!Now().errors.empty()) Now().errors.back().acknowledge_flags = flags;
}

Severe::Severe() {
    if (g_instrumented) Instrument(trace_name::kSevereConstruct);
}

Severe::~Severe() {
    // A destructor must not throw, so an armed fault never fires here.
    vorn_sandbox::EnterNoThrow(trace_name::kSevereDestroy);
}

Exception const& Severe::Convert(std::exception const& caught) {
    if (g_instrumented) Instrument(trace_name::kSevereConvert);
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

LibraryCallbackRegistrant::LibraryCallbackRegistrant(char const* key, void* object) {
    vorn_sandbox::Registries& registries = g_host.registries;
    m_slot = registries.next_slot++;
    registries.callbacks.push_back({m_slot, key ? key : "", object});
    ++registries.constructions;
}

LibraryCallbackRegistrant::~LibraryCallbackRegistrant() {
    vorn_sandbox::Registries& registries = g_host.registries;
    auto& callbacks = registries.callbacks;
    callbacks.erase(std::remove_if(callbacks.begin(), callbacks.end(),
                                   [&](auto const& entry) { return entry.slot == m_slot; }),
                    callbacks.end());
    ++registries.destructions;
}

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

std::vector<RegistryEntry> Registry() {
    std::vector<RegistryEntry> entries;
    for (auto const& entry : g_host.registries.callbacks)
        entries.push_back({entry.key, entry.object});
    return entries;
}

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
