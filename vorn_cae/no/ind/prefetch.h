// A hint to the processor to fetch memory that a loop will read a few steps later.
#pragma once

#if defined(_MSC_VER) && !defined(__clang__)
#include <xmmintrin.h>
#endif

namespace vorn_cae {

/// Asks for the cache line of `address` to be fetched for reading; does nothing where the
/// compiler offers no such hint, and never faults, whatever `address` is.
inline void PrefetchForRead(void const* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address, 0, 3);
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
    _mm_prefetch(static_cast<char const*>(address), _MM_HINT_T0);
#else
    (void)address;
#endif
}

}  // namespace vorn_cae
