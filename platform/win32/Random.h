// The C runtime random generator the system's random ranges are written for:
// 15-bit results (RAND_MAX 32767) from seed * 214013 + 2531011. glibc's rand has
// a 31-bit range, so every rand/srand of the system's code resolves to these.
// Libraries keep glibc's generator; only code that includes this header is redirected.
#pragma once

#include <cstdlib>

int QmRand();
void QmSRand(unsigned int seed);

// Headers included later may spell std::rand; keep that spelling valid.
namespace std {
using ::QmRand;
using ::QmSRand;
} // namespace std

#undef RAND_MAX
#define RAND_MAX 32767
#define rand QmRand
#define srand QmSRand
