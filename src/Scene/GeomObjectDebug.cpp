#include "Scene/GeomObject.h"

#include "Graphics/DebugInfo.h"
#include "Graphics/DeviceStateManager.h"

#include <algorithm>

namespace {

void DrawAxes(const D3DXMATRIX& world, CDebugInfo& debug)
{
    const D3DXVECTOR3 origin(world._41, world._42, world._43);
    const D3DXCOLOR colors[3] = {D3DXCOLOR(1, 0, 0, 1), D3DXCOLOR(0, 1, 0, 1), D3DXCOLOR(0, 0, 1, 1)};
    for (int axis = 0; axis < 3; ++axis) {
        D3DXVECTOR3 direction(world.m[axis][0], world.m[axis][1], world.m[axis][2]);
        D3DXVec3Normalize(&direction, &direction);
        debug.AddLine(origin, origin + 30.0f * direction, colors[axis]);
    }
}

void DrawBox(const D3DXVECTOR3& lo, const D3DXVECTOR3& hi, const D3DXMATRIX& world, CDebugInfo& debug)
{
    const D3DXVECTOR3 local[8] = {D3DXVECTOR3(lo.x, lo.y, lo.z), D3DXVECTOR3(hi.x, lo.y, lo.z),
                                  D3DXVECTOR3(hi.x, hi.y, lo.z), D3DXVECTOR3(lo.x, hi.y, lo.z),
                                  D3DXVECTOR3(lo.x, lo.y, hi.z), D3DXVECTOR3(hi.x, lo.y, hi.z),
                                  D3DXVECTOR3(hi.x, hi.y, hi.z), D3DXVECTOR3(lo.x, hi.y, hi.z)};
    D3DXVECTOR3 corners[8];
    for (int i = 0; i < 8; ++i)
        D3DXVec3TransformCoord(&corners[i], &local[i], &world);
    static const int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 5},
                                      {2, 6}, {3, 7}, {4, 5}, {5, 6}, {6, 7}, {7, 4}};
    for (const auto& edge : kEdges)
        debug.AddLine(corners[edge[0]], corners[edge[1]], D3DXCOLOR(1, 1, 1, 1));
}

} // namespace

void GeomObject::DrawDebugInfo(unsigned meshIndex)
{
    CDebugInfo& debug = *CDebugInfo::GetInstance();
    if ((m_iDebugBits & DEBUG_MESH) && meshIndex < m_Meshes.size())
        m_Meshes[meshIndex]->DrawNormals(m_mWorld);
    if (m_iDebugBits & DEBUG_AXES)
        DrawAxes(m_mWorld, debug);
    if ((m_iDebugBits & (DEBUG_LABEL | DEBUG_EDGE_LABEL)) && meshIndex == 0) {
        CDeviceStateManager* states = CDeviceStateManager::Instance();
        D3DVIEWPORT9 viewport = {};
        if (states->m_pDevice)
            states->m_pDevice->GetViewport(&viewport);
        const D3DXMATRIX viewProjection =
            D3DXMATRIX(*states->GetTransform(D3DTS_VIEW)) * D3DXMATRIX(*states->GetTransform(D3DTS_PROJECTION));
        D3DXVECTOR4 p;
        const D3DXVECTOR3 position(m_mWorld._41, m_mWorld._42, m_mWorld._43);
        D3DXVec3Transform(&p, &position, &viewProjection);
        const float width = float(viewport.Width), height = float(viewport.Height);
        float x = (p.x / p.w + 1) * 0.5f * width, y = (0.5f - p.y / p.w * 0.5f) * height;
        const bool inside = x >= 0 && x < width && y >= 0 && y < height && p.z > 0;
        if (inside && (m_iDebugBits & DEBUG_LABEL)) {
            debug.DrawText(uint32_t(x), uint32_t(y), m_sName, D3DXCOLOR(1, 1, 1, 1), false);
        } else if (!inside && (m_iDebugBits & DEBUG_EDGE_LABEL) && p.z > 0) {
            // The label is kept on the screen, right- or bottom-aligned at the far edges.
            x = std::clamp(x, 0.0f, width);
            y = std::clamp(y, 0.0f, height);
            const float textWidth = debug.m_PersistentText.GetTextWidth(m_sName, 1.0f);
            const D3DXVECTOR2 alignment(x + textWidth > width ? 1.0f : 0.0f,
                                        y + float(debug.m_Font.GetLineHeight()) > height ? 1.0f : 0.0f);
            debug.DrawAlignedText(uint32_t(x), uint32_t(y), alignment, m_sName, D3DXCOLOR(1, 0.7f, 0.7f, 1), false);
        }
    }
    if ((m_iDebugBits & DEBUG_BOX) && !m_Meshes.empty())
        DrawBox(m_vBoundsMin, m_vBoundsMax, m_mWorld, debug);
}
