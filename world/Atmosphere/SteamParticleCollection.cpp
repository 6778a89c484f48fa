/*
 * Limits a particle slot count to the four-vertex quads a vertex buffer can hold.
 */
#include "SteamParticleCollection.h"

#include <algorithm>

unsigned SteamSlotsThatFit(IDirect3DVertexBuffer9* buffer, unsigned count)
{
    D3DVERTEXBUFFER_DESC desc = {};
    if (FAILED(buffer->GetDesc(&desc)))
        return 0;
    return std::min<unsigned>(count, desc.Size / (4 * sizeof(SteamParticleVertex)));
}
