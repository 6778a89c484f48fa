// Texture-memory bookkeeping: a running total of the bytes of textures made.
#pragma once

#include <d3d9.h>

#include <cstdint>

class CResourceManager {
public:
    static CResourceManager* Instance();

    // Counts a 2D texture or a cube (six faces); other resources are logged.
    void AddTexture(IDirect3DBaseTexture9* texture, const char* name);

    uint64_t m_uTotalBytes = 0;
};
