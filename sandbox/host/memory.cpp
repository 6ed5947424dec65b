// The host's memory services: `SM_calloc`/`SM_free` from size-class pools with an account of what
// is outstanding, and the C++ object allocator that can be told to give nothing.
//
// Small blocks (up to 256 bytes) come from 1 MiB arenas in 8-byte size classes, so a colour record
// of a million slots costs a few hundred arena allocations, not three million; released blocks go
// back to their class's free list and are zero-filled again when handed out. Each block carries an
// 8-byte header in front (its size and the account generation it was counted in), so blocks
// handed out before a `Reset` are released without touching the fresh account. Under
// AddressSanitizer every block is a separate heap block, so the sanitizer sees each one.
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "host/host_internal.h"

namespace vorn_sandbox {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

constexpr std::uint32_t kLargeMark = 0xFFFFFFFFu;
constexpr std::uint32_t kReleased = 0;  // generation of a block already released
constexpr std::size_t kMaxSmall = 256;
constexpr std::size_t kArenaBytes = std::size_t{1} << 20;

struct BlockHeader {
    std::uint32_t bytes;  ///< bytes asked for, or `kLargeMark`
    std::uint32_t generation;
};
static_assert(sizeof(BlockHeader) == 8, "");

/// Constant-initialised and never destroyed: blocks may be released by libraries unloaded at exit.
struct Allocator {
    MemoryAccount account;
    std::uint32_t generation = 1;
    void* free_lists[kMaxSmall / 8 + 1] = {};
    unsigned char* arena = nullptr;
    std::size_t arena_left = 0;
    std::vector<void*>* arenas = nullptr;        // kept so they stay reachable
    std::unordered_set<void*>* large = nullptr;  // live large blocks (their bases), likewise
};

Allocator g_allocator;

template <class T>
T& Lazily(T*& held) {
    if (!held) held = new T();
    return *held;
}

/// Zeroes the `words` 8-byte words of a small block; the common sizes without a call.
inline void ZeroSmall(void* block, std::size_t words) {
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
        case 4:
            std::memset(block, 0, 32);
            return;
        default:
            std::memset(block, 0, words * 8);
            return;
    }
}

BlockHeader* HeaderOfBlock(void* pointer) {
    return reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(pointer) - 8);
}

std::size_t SizeClass(std::size_t bytes) {
    return bytes == 0 ? 1 : (bytes + 7) >> 3;
}

/// A block of `size_class` from its free list or the current arena; null when the arena must be
/// refilled first.
inline void* TakeSmallAtHand(std::size_t size_class) {
    Allocator& a = g_allocator;
    void* block = a.free_lists[size_class];
    if (block) {
        a.free_lists[size_class] = *static_cast<void**>(block);
        return block;
    }
    std::size_t need = 8 + size_class * 8;
    if (a.arena_left < need) return nullptr;
    void* payload = a.arena + 8;
    a.arena += need;
    a.arena_left -= need;
    return payload;
}

void* TakeSmall(std::size_t bytes) {
    Allocator& a = g_allocator;
    std::size_t size_class = SizeClass(bytes);
    if (void* block = TakeSmallAtHand(size_class)) return block;
    std::size_t need = 8 + size_class * 8;
    if (a.arena_left < need) {
        a.arena = static_cast<unsigned char*>(std::malloc(kArenaBytes));
        if (!a.arena) return nullptr;
        Lazily(a.arenas).push_back(a.arena);
        a.arena_left = kArenaBytes;
    }
    void* payload = a.arena + 8;
    a.arena += need;
    a.arena_left -= need;
    return payload;
}

void* TakeLarge(std::size_t bytes) {
    auto* base = static_cast<unsigned char*>(std::malloc(bytes + 16));
    if (!base) return nullptr;
    Lazily(g_allocator.large).insert(base);
    std::memcpy(base, &bytes, sizeof bytes);
    return base + 16;
}

std::size_t BlockBytes(void* pointer, BlockHeader const& header) {
    if (header.bytes != kLargeMark) return header.bytes;
    std::size_t bytes = 0;
    std::memcpy(&bytes, static_cast<unsigned char*>(pointer) - 16, sizeof bytes);
    return bytes;
}

void Count(void* pointer, std::size_t bytes) {
    Allocator& a = g_allocator;
    ++a.account.outstanding;
    a.account.outstanding_bytes += bytes;
    if (a.account.outstanding_bytes > a.account.peak_bytes)
        a.account.peak_bytes = a.account.outstanding_bytes;
    HeaderOfBlock(pointer)->generation = a.generation;
}

/// Blocks above the small classes, and every block under AddressSanitizer.
void* AllocateLarge(unsigned long long count, unsigned long long size) {
    if (size != 0 && count > ~std::size_t{0} / 2 / size) return nullptr;
    std::size_t bytes = static_cast<std::size_t>(count * size);
    void* pointer = TakeLarge(bytes);
    if (!pointer) return nullptr;
    HeaderOfBlock(pointer)->bytes = kLargeMark;
    std::memset(pointer, 0, bytes);
    Count(pointer, bytes);
    return pointer;
}

/// Whether `count` blocks of `size` bytes make a small block. Factors below 2^32 cannot overflow,
/// so this needs no division.
inline bool IsSmall(unsigned long long count, unsigned long long size) {
    return kPooled && ((count | size) >> 32) == 0 && count * size <= kMaxSmall;
}

/// Gives the small block `pointer` of `bytes` its header, zeroes it and counts it.
inline void* HandOutSmall(void* pointer, std::size_t bytes) {
    HeaderOfBlock(pointer)->bytes = static_cast<std::uint32_t>(bytes);
    ZeroSmall(pointer, SizeClass(bytes));
    Count(pointer, bytes);
    return pointer;
}

inline void* Allocate(unsigned long long count, unsigned long long size) {
    if (!IsSmall(count, size)) return AllocateLarge(count, size);
    auto bytes = static_cast<std::size_t>(count * size);
    void* pointer = TakeSmall(bytes);
    if (!pointer) return nullptr;
    return HandOutSmall(pointer, bytes);
}

void Release(void* pointer) {
    if (!pointer) return;
    Allocator& a = g_allocator;
    BlockHeader* header = HeaderOfBlock(pointer);
    // A small block released twice is ignored, which keeps its free list sound.
    if (header->generation == kReleased) return;
    std::size_t bytes = BlockBytes(pointer, *header);
    if (header->generation == a.generation) {
        --a.account.outstanding;
        a.account.outstanding_bytes -= bytes;
        ++a.account.releases;
    }
    header->generation = kReleased;
    if (header->bytes != kLargeMark) {
        std::size_t size_class = SizeClass(bytes);
        *static_cast<void**>(pointer) = a.free_lists[size_class];
        a.free_lists[size_class] = pointer;
        return;
    }
    unsigned char* base = static_cast<unsigned char*>(pointer) - 16;
    Lazily(a.large).erase(base);
    std::free(base);
}

}  // namespace

void ResetMemoryAccount() {
    Allocator& a = g_allocator;
    a.account = MemoryAccount();
    // Blocks of the old generation are forgotten, not freed: releasing one later leaves the new
    // account alone.
    if (++a.generation == kReleased) ++a.generation;
}

MemoryAccount Memory() {
    return g_allocator.account;
}

void* UntracedCalloc(unsigned long long count, unsigned long long size) {
    return Allocate(count, size);
}

void UntracedFree(void* pointer) {
    Release(pointer);
}

CppMemoryAccount CppMemoryStats() {
    return g_host.cpp_memory;
}

}  // namespace vorn_sandbox

using vorn_sandbox::g_instrumented;
using vorn_sandbox::Instrument;
using vorn_sandbox::Int;
using vorn_sandbox::TraceArgs;

namespace {

void* CallocOtherwise(unsigned long long count, unsigned long long size) {
    if (g_instrumented)
        Instrument("SM_calloc", [=] {
            return TraceArgs{{"count", Int(count)}, {"size", Int(size)}};
        });
    ++vorn_sandbox::g_allocator.account.allocations;
    return vorn_sandbox::Allocate(count, size);
}

// Reached through a pointer the compiler cannot see through, so that it is not folded into
// SM_calloc: the common case below then makes no call and saves no registers.
void* (*volatile const g_calloc_otherwise)(unsigned long long,
                                           unsigned long long) = &CallocOtherwise;

}  // namespace

// A colour record of n slots asks for 3n + 6 blocks: the common case, instrumentation off and a
// small block at hand, is done inline; everything else (instrumentation, large blocks, a new
// arena) takes the other path.
void* SM_calloc(unsigned long long count, unsigned long long size) {
    if (g_instrumented || !vorn_sandbox::IsSmall(count, size)) {
        return g_calloc_otherwise(count, size);
    }
    auto const bytes = static_cast<std::size_t>(count * size);
    void* block = vorn_sandbox::TakeSmallAtHand(vorn_sandbox::SizeClass(bytes));
    if (!block) return g_calloc_otherwise(count, size);
    ++vorn_sandbox::g_allocator.account.allocations;
    return vorn_sandbox::HandOutSmall(block, bytes);
}

void SM_free(void* pointer) {
    if (g_instrumented) Instrument("SM_free");
    vorn_sandbox::Release(pointer);
}

namespace KRV {
namespace Memory {

void* CppMemory::allocate(unsigned long long size) {
    if (g_instrumented)
        Instrument("CppMemory::allocate", [=] { return TraceArgs{{"size", Int(size)}}; });
    vorn_sandbox::CppMemoryAccount& account = vorn_sandbox::g_host.cpp_memory;
    ++account.allocations;
    account.sizes.push_back(size);
    if (vorn_sandbox::g_host.config.allocator_null) return nullptr;
    void* storage = std::malloc(size == 0 ? 1 : static_cast<std::size_t>(size));
    // The host's heap keeps what it handed out for the life of the process, as objects that
    // libraries register may outlive the libraries themselves.
    static std::vector<void*>* const handed_out = new std::vector<void*>();
    handed_out->push_back(storage);
    return storage;
}

void CppMemory::deallocate(void* pointer) {
    if (g_instrumented) Instrument("CppMemory::deallocate");
    ++vorn_sandbox::g_host.cpp_memory.deallocations;
    std::free(pointer);
}

}  // namespace Memory
}  // namespace KRV
