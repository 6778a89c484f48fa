// Candles, torches, the brazier under the cauldron and the bonfire: flip-book
// flame cards and warm glow sprites, and the warm light they cast.
#pragma once

#include "Lighting.h"
#include "ValleyPack.h"

namespace Valley {

void PlanFire(CLighting& lighting);
void AddFire(CValleyPack& pack, const CLighting& lighting);

} // namespace Valley
