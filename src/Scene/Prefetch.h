// Asking the cache for memory ahead of its use. An address is only handed to
// the processor, never read through: a stale one costs a wasted fetch, not
// a fault.
#pragma once

#include <cstddef>
#include <cstdint>

// Every cache line the bytes from address on lie on; nothing for null. The
// address is taken as a number, as it may point at memory freed since.
inline void PrefetchBytes(const void* address, size_t bytes)
{
    constexpr uintptr_t kLine = 64;
    const uintptr_t start = reinterpret_cast<uintptr_t>(address);
    if (start == 0)
        return;
    for (uintptr_t line = start & ~(kLine - 1); line < start + bytes; line += kLine)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}
