// A batch of screen texts drawn with one font: strings with their positions,
// colours and scales are turned into textured quads once, kept in managed
// buffers, and drawn with one call per frame until the batch is cleared.
//     text.m_pFont = &font;
//     text.AddText("12.5 fps", D3DXVECTOR2(10, 10), D3DXCOLOR(1, 1, 1, 1), 1.0f);
//     text.Draw();   // every frame; Clear() before new text
#pragma once

#include "Graphics/BufferManager.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Font;

class CachedText {
public:
    struct Item {
        std::string m_sText;
        float m_fX, m_fY; // snapped to pixel centres
        D3DXCOLOR m_Color;
        float m_fScale;
    };

    // Returns the text's width, truncated toward zero.
    int32_t AddText(const std::string& text, const D3DXVECTOR2& position, const D3DXCOLOR& color, float scale);
    // alignment (0, 0) puts the position at the text's top-left, (1, 1) at its bottom-right.
    int32_t AddAlignedText(const std::string& text, const D3DXVECTOR2& position, const D3DXVECTOR2& alignment,
                           const D3DXCOLOR& color, float scale);
    float GetTextWidth(const std::string& text, float scale) const;
    void Clear();
    void Draw();

    const std::vector<Item>& GetItems() const { return m_Items; }
    uint32_t GetCapacity() const { return m_uCapacity; }
    uint32_t GetCharacterCount() const { return m_uCharacterCount; }
    uint32_t GetQuadCount() const { return m_uQuadCount; }
    const std::shared_ptr<CManagedVertexBuffer>& GetVertexBuffer() const { return m_pVertexBuffer; }
    const std::shared_ptr<CManagedIndexBuffer>& GetIndexBuffer() const { return m_pIndexBuffer; }

    // Set by the owner before the first draw; not owned.
    Font* m_pFont = nullptr;
    // Linear texture filtering when set, point filtering otherwise.
    BYTE m_bLinearFilter = 1;

private:
    void CreateBuffers(uint32_t capacity);
    void FillBuffers();
    void DrawFilled();

    std::vector<Item> m_Items;
    std::shared_ptr<CManagedVertexBuffer> m_pVertexBuffer;
    std::shared_ptr<CManagedIndexBuffer> m_pIndexBuffer;
    IDirect3DDevice9* m_pDevice = nullptr;
    CDeviceStateManager* m_pStates = nullptr;
    uint32_t m_uVertexCount = 0;
    uint32_t m_uIndexCount = 0;
    uint32_t m_uCapacity = 0;
    uint32_t m_uCharacterCount = 0;
    BYTE m_bFilled = 0;
    uint32_t m_uQuadCount = 0;
};
