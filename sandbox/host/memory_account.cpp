// The blocks behind `SM_calloc` and `SM_free` and their account. Each block is one zero-filled
// heap block with a header in front: its size, the session it was counted in (so that a block
// handed out before a `Reset` is released without touching the fresh account) and its place in
// the list of live blocks, which keeps every block reachable the way the host's heap would.
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/host_internal.h"
#include "host/memory_account.h"

namespace vorn_sandbox {

namespace {

constexpr std::uint32_t kReleased = 0;  // generation of a block already released

struct BlockHeader {
    BlockHeader* previous;
    BlockHeader* next;
    std::size_t bytes;
    std::uint32_t generation;
    std::uint32_t unused;
};
static_assert(sizeof(BlockHeader) % alignof(std::max_align_t) == 0, "blocks stay aligned");

/// The live blocks, never destroyed: blocks may be released by libraries unloaded at exit.
BlockHeader* g_live = nullptr;

BlockHeader* HeaderOfBlock(void* pointer) {
    return reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(pointer) -
                                          sizeof(BlockHeader));
}

/// The bytes `count` entries of `size` bytes take; throws when that overflows.
std::size_t BytesOf(unsigned long long count, unsigned long long size) {
    unsigned long long const limit = ~std::size_t{0} - sizeof(BlockHeader);
    if (size != 0 && count > limit / size) throw std::bad_alloc();
    return static_cast<std::size_t>(count * size);
}

void Link(BlockHeader* header) {
    header->previous = nullptr;
    header->next = g_live;
    if (g_live) g_live->previous = header;
    g_live = header;
}

void Unlink(BlockHeader* header) {
    if (header->previous) header->previous->next = header->next;
    if (header->next) header->next->previous = header->previous;
    if (g_live == header) g_live = header->next;
}

}  // namespace

void* AllocateBlock(unsigned long long count, unsigned long long size, bool budgeted) {
    std::size_t const bytes = BytesOf(count, size);
    MemoryAccount& account = Now().memory;
    std::size_t const budget = Now().config.allocation_budget;
    if (budgeted && budget != 0 && bytes > budget - std::min(budget, account.outstanding_bytes))
        throw std::bad_alloc();
    void* base = std::calloc(1, sizeof(BlockHeader) + bytes);
    if (!base) throw std::bad_alloc();
    auto* header = static_cast<BlockHeader*>(base);
    header->bytes = bytes;
    header->generation = g_host.generation;
    Link(header);
    ++account.outstanding;
    account.outstanding_bytes += bytes;
    account.peak_bytes = std::max(account.peak_bytes, account.outstanding_bytes);
    return header + 1;
}

void ReleaseBlock(void* pointer) {
    if (!pointer) return;
    BlockHeader* header = HeaderOfBlock(pointer);
    if (header->generation == g_host.generation) {
        MemoryAccount& account = Now().memory;
        --account.outstanding;
        account.outstanding_bytes -= header->bytes;
        ++account.releases;
    }
    header->generation = kReleased;
    Unlink(header);
    std::free(header);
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
