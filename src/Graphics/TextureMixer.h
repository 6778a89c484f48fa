// Blends two textures into a render-target texture with the fixed-function
// stages, each input scrolling at its own speed. Five stage set-ups cover
// what different devices support; the mode picks one and the mixer validates
// it before use.
#pragma once

#include "Utils/LocalTimer.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <vector>

class TextureMixer {
public:
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR diffuse, specular;
        float u0, v0, u1, v1;
    };
    static constexpr DWORD kFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;

    TextureMixer(IDirect3DTexture9* first, IDirect3DTexture9* second, IDirect3DTexture9* target);

    void SetTargetTexture(IDirect3DTexture9* target);
    void SetMode(int mode);
    void SetMoveSpeed1(const D3DXVECTOR2& speed) { m_MoveSpeed1 = speed; }
    void SetMoveSpeed2(const D3DXVECTOR2& speed) { m_MoveSpeed2 = speed; }
    HRESULT Mix(IDirect3DDevice9* device);
    // Moves the coordinates on by dt seconds, shifting them back by whole units
    // so that they stay small.
    void Scroll(float dt);

    CLocalTimer m_Timer;
    IDirect3DTexture9* m_pFirst;
    IDirect3DTexture9* m_pSecond;
    IDirect3DTexture9* m_pTarget = nullptr;
    D3DVIEWPORT9 m_Viewport{0, 0, 0, 0, 0, 1};
    std::vector<Vertex> m_Vertices;
    std::vector<WORD> m_Indices{0, 1, 2, 2, 3, 0};
    D3DXVECTOR2 m_MoveSpeed1{0, 0};
    D3DXVECTOR2 m_MoveSpeed2{0, 0};
    float m_fTiling1 = 1;
    float m_fTiling2 = 1;
    BYTE m_uFactor = 128;
    bool m_bPreferTechnique3 = false;
    bool m_bNeedsSelection = true;
    int m_iTechnique = 0;
    int m_iMode = 0;

private:
    void BuildQuad();
    bool Validate(int technique);
    void SetUpStages(int technique);
    void SetUpSecondPass(int technique);
    void Draw(IDirect3DDevice9* device);
};
