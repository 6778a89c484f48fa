// The valley's buildings and props: houses with warmly lit windows, the
// barn with its vanes, fences, the graveyard, the well, the cauldron, the
// boats with their water-clip caps and the stones in the lake.
#pragma once

#include "Lighting.h"
#include "ValleyPack.h"

namespace Valley {

// Shadow casters and warm lights of the buildings, before anything is baked.
void PlanBuildings(CLighting& lighting);
void AddBuildings(CValleyPack& pack, const CLighting& lighting);
void AddBoats(CValleyPack& pack, const CLighting& lighting);

// Ground height under a site, where the buildings' floors stand.
float SiteHeight(float x, float y);

// Rounded lumps of rock: a latitude-longitude sphere with a noisy radius.
void Rock(CMeshBuilder& mesh, const D3DXVECTOR3& centre, const D3DXVECTOR3& radii, unsigned seed);

} // namespace Valley
