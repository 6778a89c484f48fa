// Trees in groves (generated trunks and branches, alpha-tested leaf cards),
// manzanita shrubs, and grass and reeds along the banks.
#pragma once

#include "Lighting.h"
#include "ValleyPack.h"

namespace Valley {

void PlanVegetation(CLighting& lighting);
void AddVegetation(CValleyPack& pack, const CLighting& lighting);

} // namespace Valley
