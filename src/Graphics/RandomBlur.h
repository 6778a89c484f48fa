// Blurs a texture by adding up copies of it shifted by normally distributed
// offsets, in passes that ping-pong between two render targets. Each pass
// draws as many copies at once as the device has texture stages.
//     CRandomBlur blur(device, reflection, 0, 0, false);
//     blur.SetLevel(7);
//     IDirect3DTexture9* soft = blur.Blur();   // each time the source changed
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <memory>
#include <vector>

class CManagedTexture;

class CRandomBlur {
public:
    // Height and width 0 take the source's size.
    CRandomBlur(IDirect3DDevice9* device, IDirect3DTexture9* source, UINT height, UINT width, bool modulate);
    ~CRandomBlur();
    CRandomBlur(const CRandomBlur&) = delete;
    CRandomBlur& operator=(const CRandomBlur&) = delete;

    // The blurred texture; the source when blurring is off; null when the blur is not valid.
    IDirect3DTexture9* Blur();
    void SetLevel(int32_t level);
    void SetParameters(int32_t passes, int32_t samples, float radius);
    void SetSource(IDirect3DTexture9* source) { m_pSource = source; }

    static DWORD GetTextureFVF(int32_t count);

    RECT m_Rect = {};
    BYTE m_bValid = 0;
    int32_t m_iPasses = 1;
    int32_t m_iSamples = 1;
    float m_fRadius = 0.0f;
    IDirect3DDevice9* m_pDevice;
    IDirect3DTexture9* m_pSource;
    // Owned by the blur alone; device objects of their own, re-created after a reset.
    std::unique_ptr<CManagedTexture> m_pTargets[2];
    IDirect3DSurface9* m_pSavedTarget = nullptr;
    IDirect3DSurface9* m_pSavedDepth = nullptr;
    D3DVIEWPORT9 m_SavedViewport = {};
    D3DVIEWPORT9 m_Viewport = {};
    int32_t m_iLevel = 0;
    BYTE m_bModulate;
    float m_fModulateFactor = 1.0f;
    DWORD m_dwMaxSimultaneousTextures = 1;
    std::vector<float> m_Vertices;
    UINT m_uStride = 0; // bytes
    UINT m_uStrideFloats = 0;

private:
    HRESULT RenderPass(int32_t pass, IDirect3DTexture9* source, IDirect3DTexture9* target);
    void DrawSingle(IDirect3DTexture9* source, const float offset[2], float weight);
    void DrawMulti(IDirect3DTexture9* source, const std::vector<float>& offsets, int32_t first, int32_t count,
                   float weight);
    void RestoreTarget();
};
