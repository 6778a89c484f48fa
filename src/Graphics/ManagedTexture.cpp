#include "Graphics/ManagedTexture.h"

#include "Graphics/DeviceStateManager.h"

CManagedTexture::CManagedTexture(UINT width, UINT height, D3DFORMAT format)
    : m_uWidth(width)
    , m_uHeight(height)
    , m_Format(format)
{
}

CManagedTexture::~CManagedTexture()
{
    if (m_pTexture)
        m_pTexture->Release();
}

IDirect3DTexture9* CManagedTexture::GetTexture()
{
    if (m_pTexture)
        return m_pTexture;
    IDirect3DDevice9* device = CDeviceStateManager::Instance()->m_pDevice;
    if (!device) {
        m_LastResult = D3DERR_INVALIDCALL;
        return nullptr;
    }
    m_LastResult =
        device->CreateTexture(m_uWidth, m_uHeight, m_uLevels, m_dwUsage, m_Format, m_Pool, &m_pTexture, nullptr);
    if (FAILED(m_LastResult))
        m_pTexture = nullptr;
    return m_pTexture;
}

void CManagedTexture::ReleaseDeviceResources()
{
    if (m_bKeep || !m_pTexture)
        return;
    m_pTexture->Release();
    m_pTexture = nullptr;
}
