// The blocks behind `SM_calloc` and `SM_free`, for the system-services library's entry points.
#pragma once

namespace vorn_sandbox {

/// A zero-filled block of `count` entries of `size` bytes, counted in the account; throws
/// `std::bad_alloc` when the size overflows, the C library has none, or (when `budgeted`) the
/// block would take the outstanding bytes beyond the configured budget. Never null.
void* AllocateBlock(unsigned long long count, unsigned long long size, bool budgeted);

/// Releases a block of `AllocateBlock`; null is accepted. A block of an earlier session leaves the
/// account alone.
void ReleaseBlock(void* pointer);

}  // namespace vorn_sandbox
