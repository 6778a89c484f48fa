#include "Graphics/ResourceManager.h"

#include "Graphics/DeviceStateManager.h"
#include "Utils/Log.h"

CResourceManager* CResourceManager::Instance()
{
    static CResourceManager instance;
    return &instance;
}

void CResourceManager::AddTexture(IDirect3DBaseTexture9* texture, const char*)
{
    const D3DRESOURCETYPE type = texture->GetType();
    if (type == D3DRTYPE_TEXTURE)
        m_uTotalBytes += GetTextureMemorySize(static_cast<IDirect3DTexture9*>(texture));
    else if (type == D3DRTYPE_CUBETEXTURE)
        m_uTotalBytes += GetCubeTextureMemorySize(static_cast<IDirect3DCubeTexture9*>(texture));
    else
        LogPrintf(&MainLog, "CResourceManager: unknown texture type: %u\n", static_cast<unsigned>(type));
}
