#include "Random.h"

#include <atomic>

namespace {
// The runtime keeps one seed per thread; one seed for the process serves the
// system's main-thread callers and keeps runs repeatable.
std::atomic<unsigned int> g_seed{1};
} // namespace

int QmRand()
{
    unsigned int seed = g_seed.load(std::memory_order_relaxed) * 214013u + 2531011u;
    g_seed.store(seed, std::memory_order_relaxed);
    return static_cast<int>((seed >> 16) & 0x7FFF);
}

void QmSRand(unsigned int seed) { g_seed.store(seed, std::memory_order_relaxed); }
