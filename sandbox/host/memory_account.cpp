// The blocks behind `SM_calloc` and `SM_free` and their account. Every block has an 8-byte tail
// in front: its size and the session it was counted in, so that a block handed out before a
// `Reset` is released without touching the fresh account.
//
// Blocks of up to 256 bytes come from 1 MiB arenas in 8-byte size classes, released ones from
// their class's free list: a colour record of n slots asks for 3n + 6 blocks, and the C library's
// allocator took about half of a colour plot set-up's time for them. Larger blocks (and every
// block under AddressSanitizer, so that it sees each one) are heap blocks in a list of live blocks,
// which keeps them reachable as the host's heap would.
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/host_internal.h"
#include "host/memory_account.h"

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

/// The bytes `count` entries of `size` bytes take; throws when that overflows.
std::size_t BytesOf(unsigned long long count, unsigned long long size) {
    unsigned long long const limit = ~std::size_t{0} - sizeof(LargeHeader);
    if (size != 0 && count > limit / size) throw std::bad_alloc();
    return static_cast<std::size_t>(count * size);
}

std::size_t SizeClass(std::size_t bytes) {
    return bytes == 0 ? 1 : (bytes + 7) >> 3;
}

void* TakeSmall(std::size_t bytes) {
    Blocks& b = g_blocks;
    std::size_t const size_class = SizeClass(bytes);
    if (void* block = b.free_lists[size_class]) {
        b.free_lists[size_class] = *static_cast<void**>(block);
        std::memset(block, 0, size_class * 8);
        return block;
    }
    std::size_t const need = sizeof(BlockTail) + size_class * 8;
    if (b.arena_left < need) {
        b.arena = static_cast<unsigned char*>(std::calloc(1, kArenaBytes));
        if (!b.arena) throw std::bad_alloc();
        if (!b.arenas) b.arenas = new std::vector<void*>();
        b.arenas->push_back(b.arena);
        b.arena_left = kArenaBytes;
    }
    void* payload = b.arena + sizeof(BlockTail);
    b.arena += need;
    b.arena_left -= need;
    return payload;  // fresh from a zero-filled arena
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

}  // namespace

void* AllocateBlock(unsigned long long count, unsigned long long size, bool budgeted) {
    std::size_t const bytes = BytesOf(count, size);
    MemoryAccount& account = Now().memory;
    std::size_t const budget = Now().config.allocation_budget;
    if (budgeted && budget != 0 && bytes > budget - std::min(budget, account.outstanding_bytes))
        throw std::bad_alloc();
    bool const small = kArenas && bytes <= kMaxSmall;
    void* pointer = small ? TakeSmall(bytes) : TakeLarge(bytes);
    BlockTail* tail = TailOf(pointer);
    if (small) tail->bytes = static_cast<std::uint32_t>(bytes);
    tail->generation = g_host.generation;
    ++account.outstanding;
    account.outstanding_bytes += bytes;
    account.peak_bytes = std::max(account.peak_bytes, account.outstanding_bytes);
    return pointer;
}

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
