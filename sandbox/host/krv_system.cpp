// The host's system-services library: tags and objects, attribute checks and change logging,
// memory, the error classes (which record what their catch-block operations receive), and the
// callback and localisation registries that loaded libraries announce themselves in.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "host/host_internal.h"
#include "host/trace_names.h"

using vorn_sandbox::Db;
using vorn_sandbox::g_host;
using vorn_sandbox::g_instrumented;
using vorn_sandbox::Instrument;
using vorn_sandbox::Int;
using vorn_sandbox::Now;
using vorn_sandbox::TraceArgs;
namespace trace_name = vorn_sandbox::trace_name;

// ---------------------------------------------------------------------------------------------
// Tags and objects

void* TAG_ask_pointer_of_tag(unsigned int tag) {
    if (g_instrumented)
        Instrument(trace_name::kAskPointerOfTag, [=] { return TraceArgs{{"tag", Int(tag)}}; });
    return vorn_sandbox::LiveObject(tag);
}

unsigned int OM_ask_object_tag(void const* object) {
    unsigned int const tag = vorn_sandbox::TagOf(static_cast<KRV::OM::Object const*>(object));
    if (g_instrumented)
        Instrument(trace_name::kAskObjectTag, [=] { return TraceArgs{{"tag", Int(tag)}}; });
    return tag;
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
    if (object && Db().ranges.Contains(object) && HeaderOf(object)->sort == Sort::RenderMesh)
        ++static_cast<vorn_sandbox::RenderObject*>(object)->log_count;
    return 0;
}

}  // namespace OM
}  // namespace KRV

// ---------------------------------------------------------------------------------------------
// Memory
//
// Every `SM_calloc` block has an 8-byte tail in front: its size and the session it was counted
// in, so that a block handed out before a `Reset` is released without touching the fresh account.
// Blocks of up to 256 bytes come from 1 MiB arenas in 8-byte size classes, released ones from
// their class's free list: a colour record of n slots asks for 3n + 6 blocks, and with a heap
// block for each the colour plot set-up took nearly a third more time, the filler mesh half as
// much again. Larger blocks (and every block under AddressSanitizer, so that it sees each one) are
// heap blocks in a list of live blocks, which keeps them reachable as the host's heap would.

namespace vorn_sandbox {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kArenas = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kArenas = false;
#else
constexpr bool kArenas = true;
#endif
#else
constexpr bool kArenas = true;
#endif

constexpr std::uint32_t kReleased = 0;  // generation of a block already released
constexpr std::uint32_t kLarge = 0xFFFFFFFFu;
constexpr std::size_t kMaxSmall = 256;
constexpr std::size_t kArenaBytes = std::size_t{1} << 20;

struct BlockTail {
    std::uint32_t bytes;  ///< bytes asked for, or `kLarge`
    std::uint32_t generation;
};
static_assert(sizeof(BlockTail) == 8, "");

struct LargeHeader {
    LargeHeader* previous;
    LargeHeader* next;
    std::size_t bytes;
    BlockTail tail;
};
static_assert(sizeof(LargeHeader) % alignof(std::max_align_t) == 0, "large blocks stay aligned");

/// Never destroyed: blocks may be released by libraries unloaded at exit.
struct Blocks {
    void* free_lists[kMaxSmall / 8 + 1] = {};
    unsigned char* arena = nullptr;
    std::size_t arena_left = 0;
    std::vector<void*>* arenas = nullptr;  // kept so they stay reachable
    LargeHeader* large = nullptr;          // the live large blocks
};

Blocks g_blocks;

BlockTail* TailOf(void* pointer) {
    return reinterpret_cast<BlockTail*>(static_cast<unsigned char*>(pointer) - sizeof(BlockTail));
}

LargeHeader* LargeHeaderOf(void* pointer) {
    return reinterpret_cast<LargeHeader*>(static_cast<unsigned char*>(pointer) -
                                          sizeof(LargeHeader));
}

/// The bytes `count` entries of `size` bytes take; throws when that overflows. Factors below 2^32
/// cannot overflow, so the usual call needs no division.
std::size_t BytesOf(unsigned long long count, unsigned long long size) {
    unsigned long long const limit = ~std::size_t{0} - sizeof(LargeHeader);
    if (((count | size) >> 32) != 0 && size != 0 && count > limit / size) throw std::bad_alloc();
    return static_cast<std::size_t>(count * size);
}

std::size_t SizeClass(std::size_t bytes) {
    return bytes == 0 ? 1 : (bytes + 7) >> 3;
}

/// Zeroes the `words` 8-byte words of a reused block; the common sizes without a call.
inline void ZeroWords(void* block, std::size_t words) {
    switch (words) {
        case 1:
            std::memset(block, 0, 8);
            return;
        case 2:
            std::memset(block, 0, 16);
            return;
        case 3:
            std::memset(block, 0, 24);
            return;
        default:
            std::memset(block, 0, words * 8);
            return;
    }
}

/// A zero-filled small block from its class's free list or the current arena; null when the
/// arena must be refilled first.
inline void* SmallAtHand(std::size_t bytes) {
    Blocks& b = g_blocks;
    std::size_t const size_class = SizeClass(bytes);
    if (void* block = b.free_lists[size_class]) {
        b.free_lists[size_class] = *static_cast<void**>(block);
        ZeroWords(block, size_class);
        return block;
    }
    std::size_t const need = sizeof(BlockTail) + size_class * 8;
    if (b.arena_left < need) return nullptr;
    void* payload = b.arena + sizeof(BlockTail);
    b.arena += need;
    b.arena_left -= need;
    return payload;  // fresh from a zero-filled arena
}

void* TakeSmall(std::size_t bytes) {
    if (void* block = SmallAtHand(bytes)) return block;
    Blocks& b = g_blocks;
    b.arena = static_cast<unsigned char*>(std::calloc(1, kArenaBytes));
    b.arena_left = b.arena ? kArenaBytes : 0;
    if (!b.arena) throw std::bad_alloc();
    if (!b.arenas) b.arenas = new std::vector<void*>();
    b.arenas->push_back(b.arena);
    return SmallAtHand(bytes);
}

void* TakeLarge(std::size_t bytes) {
    auto* header = static_cast<LargeHeader*>(std::calloc(1, sizeof(LargeHeader) + bytes));
    if (!header) throw std::bad_alloc();
    header->bytes = bytes;
    header->tail.bytes = kLarge;
    header->previous = nullptr;
    header->next = g_blocks.large;
    if (g_blocks.large) g_blocks.large->previous = header;
    g_blocks.large = header;
    return header + 1;
}

void ReleaseLarge(void* pointer) {
    LargeHeader* header = LargeHeaderOf(pointer);
    if (header->previous) header->previous->next = header->next;
    if (header->next) header->next->previous = header->previous;
    if (g_blocks.large == header) g_blocks.large = header->next;
    std::free(header);
}

std::size_t BlockBytes(void* pointer) {
    BlockTail const* tail = TailOf(pointer);
    return tail->bytes == kLarge ? LargeHeaderOf(pointer)->bytes : tail->bytes;
}

/// Counts the block `pointer` of `bytes`, just taken, in the session's account.
inline void* HandOut(void* pointer, std::size_t bytes, bool small) {
    BlockTail* tail = TailOf(pointer);
    if (small) tail->bytes = static_cast<std::uint32_t>(bytes);
    tail->generation = g_host.generation;
    MemoryAccount& account = Now().memory;
    ++account.outstanding;
    account.outstanding_bytes += bytes;
    account.peak_bytes = std::max(account.peak_bytes, account.outstanding_bytes);
    return pointer;
}

/// A zero-filled block of `count` entries of `size` bytes, counted in the account; throws
/// `std::bad_alloc` when the size overflows, the C library has none, or (when `budgeted`) the
/// block would take the outstanding bytes beyond the configured budget. Never null.
void* AllocateBlock(unsigned long long count, unsigned long long size, bool budgeted) {
    std::size_t const bytes = BytesOf(count, size);
    Session& now = Now();
    MemoryAccount& account = now.memory;
    std::size_t const budget = now.config.allocation_budget;
    if (budgeted && budget != 0 && bytes > budget - std::min(budget, account.outstanding_bytes))
        throw std::bad_alloc();
    bool const small = kArenas && bytes <= kMaxSmall;
    return HandOut(small ? TakeSmall(bytes) : TakeLarge(bytes), bytes, small);
}

/// Releases a block of `AllocateBlock`; null is accepted. A block of an earlier session leaves the
/// account alone.
void ReleaseBlock(void* pointer) {
    if (!pointer) return;
    BlockTail* tail = TailOf(pointer);
    std::size_t const bytes = BlockBytes(pointer);
    if (tail->generation == g_host.generation) {
        MemoryAccount& account = Now().memory;
        --account.outstanding;
        account.outstanding_bytes -= bytes;
        ++account.releases;
    }
    tail->generation = kReleased;
    if (tail->bytes == kLarge) return ReleaseLarge(pointer);
    std::size_t const size_class = SizeClass(bytes);
    *static_cast<void**>(pointer) = g_blocks.free_lists[size_class];
    g_blocks.free_lists[size_class] = pointer;
}

}  // namespace

MemoryAccount Memory() {
    return Now().memory;
}

void* UntracedCalloc(unsigned long long count, unsigned long long size) {
    return AllocateBlock(count, size, false);
}

void UntracedFree(void* pointer) {
    ReleaseBlock(pointer);
}

CppMemoryAccount CppMemoryStats() {
    return Now().cpp_memory;
}

}  // namespace vorn_sandbox

namespace {

/// `SM_calloc` when it is traced, open to a fault or under a budget, and for large blocks and a
/// new arena.
void* CallocOtherwise(unsigned long long count, unsigned long long size) {
    if (g_instrumented)
        Instrument(trace_name::kCalloc, [=] {
            return TraceArgs{{"count", Int(count)}, {"size", Int(size)}};
        });
    void* block = vorn_sandbox::AllocateBlock(count, size, true);
    ++Now().memory.allocations;
    return block;
}

// Reached through a pointer the compiler cannot see through, so that it is not folded into
// SM_calloc, whose common case (done inline) then needs no stack frame: 3 % of the colour plot
// set-up and 4 % of the filler mesh.
void* (*volatile const g_calloc_otherwise)(unsigned long long,
                                           unsigned long long) = &CallocOtherwise;

}  // namespace

void* SM_calloc(unsigned long long count, unsigned long long size) {
    using vorn_sandbox::kArenas;
    using vorn_sandbox::kMaxSmall;
    // Factors below 2^32 cannot overflow.
    bool const small = kArenas && ((count | size) >> 32) == 0 && count * size <= kMaxSmall;
    if (g_instrumented || !small || Now().config.allocation_budget != 0)
        return g_calloc_otherwise(count, size);
    auto const bytes = static_cast<std::size_t>(count * size);
    void* block = vorn_sandbox::SmallAtHand(bytes);
    if (!block) return g_calloc_otherwise(count, size);
    ++Now().memory.allocations;
    return vorn_sandbox::HandOut(block, bytes, true);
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
