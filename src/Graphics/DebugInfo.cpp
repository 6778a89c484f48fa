#include "Graphics/DebugInfo.h"

#include "Graphics/DeviceStateManager.h"
#include "Utils/Log.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<CDebugInfo>& Instance()
{
    static std::unique_ptr<CDebugInfo> s_pInstance;
    return s_pInstance;
}

constexpr float kPi = 3.14159265f;

// Two vectors across an axis, not normalised, as discs, rings and cylinders use.
void PlaneAcross(const D3DXVECTOR3& n, D3DXVECTOR3* u, D3DXVECTOR3* w)
{
    *u = n.z > 0.9f ? D3DXVECTOR3(-n.z, 0, n.x) : D3DXVECTOR3(n.y, -n.x, 0);
    D3DXVec3Cross(w, &n, u);
}

// The working folder's fonts come first; a run from any other folder finds the
// program's own, as the application's font does.
bool LoadOverlayFont(Font& font)
{
    for (const char* name : {"SmallFont.fnt", "NewFont.fnt"})
        if (font.LoadFromFile(name))
            return true;
    for (const char* name : {"SmallFont.fnt", "NewFont.fnt"})
        if (font.LoadFromResource(name))
            return true;
    return false;
}

std::string Format(const char* format, va_list arguments)
{
    char buffer[2048] = {};
    std::vsnprintf(buffer, 2047, format, arguments);
    return buffer;
}

} // namespace

CDebugInfo* CDebugInfo::GetInstance()
{
    if (!Instance())
        Instance().reset(new CDebugInfo());
    return Instance().get();
}

void CDebugInfo::DeleteInstance() { Instance().reset(); }

CDebugInfo::CDebugInfo()
    : m_Lines(D3DFVF_XYZ | D3DFVF_DIFFUSE, sizeof(DebugVertex), D3DPT_LINELIST)
    , m_ScreenLines(D3DFVF_XYZRHW | D3DFVF_DIFFUSE, sizeof(ScreenVertex), D3DPT_LINELIST)
    , m_Triangles(D3DFVF_XYZ | D3DFVF_DIFFUSE, sizeof(DebugVertex), D3DPT_TRIANGLELIST)
    , m_Timer(GetGlobalTimer())
    , m_pStates(CDeviceStateManager::Instance())
{
    if (!LoadOverlayFont(m_Font))
        LogPrintf(&MainLog, "CDebugInfo: FAILED to find any fonts\n");
    for (CachedText* text : {&m_PersistentText, &m_ImmediateText, &m_ThirdText, &m_LabelText}) {
        text->m_pFont = &m_Font;
        text->m_bLinearFilter = 0;
    }
}

void CDebugInfo::AddLineVertices(SimpleMesh& mesh, const D3DXVECTOR3& from, const D3DXVECTOR3& to, D3DCOLOR color)
{
    const DebugVertex a = {from.x, from.y, from.z, color};
    const DebugVertex b = {to.x, to.y, to.z, color};
    mesh.AddIndex(mesh.AddVertex(&a));
    mesh.AddIndex(mesh.AddVertex(&b));
}

void CDebugInfo::AddLine(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXCOLOR& color)
{
    AddLineVertices(m_Lines, from, to, color);
}

void CDebugInfo::AddTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c, const D3DXCOLOR& color)
{
    for (const D3DXVECTOR3* p : {&a, &b, &c}) {
        const DebugVertex vertex = {p->x, p->y, p->z, color};
        m_Triangles.AddIndex(m_Triangles.AddVertex(&vertex));
    }
}

void CDebugInfo::AddScreenLine(const D3DXVECTOR2& from, const D3DXVECTOR2& to, const D3DXCOLOR& color)
{
    for (const D3DXVECTOR2* p : {&from, &to}) {
        const ScreenVertex vertex = {p->x, p->y, 0.0f, 1.0f, color};
        m_ScreenLines.AddIndex(m_ScreenLines.AddVertex(&vertex));
    }
}

void CDebugInfo::DrawDisc(const D3DXVECTOR3& centre, const D3DXVECTOR3& axis, float radius, const D3DXCOLOR& color)
{
    D3DXVECTOR3 u, w;
    PlaneAcross(axis, &u, &w);
    const float step = 2 * kPi / 40;
    for (int i = 0; i < 40; ++i) {
        const float a = float(i) * step, b = a + step;
        const D3DXVECTOR3 p = centre + radius * (std::cos(a) * u + std::sin(a) * w);
        const D3DXVECTOR3 q = centre + radius * (std::cos(b) * u + std::sin(b) * w);
        AddLine(p, q, color);
        AddLine(centre, p, color);
    }
}

void CDebugInfo::DrawCircle(const D3DXVECTOR3& centre, const D3DXVECTOR3& axis, float radius, const D3DXCOLOR& color)
{
    const D3DXVECTOR3 apex = centre + 5.0f * axis;
    D3DXVECTOR3 u(-axis.z, 0, axis.x);
    D3DXVECTOR3 v(axis.x * axis.y, -(axis.z * axis.z + axis.x * axis.x), axis.z * axis.y);
    D3DXVec3Normalize(&u, &u);
    D3DXVec3Normalize(&v, &v);
    D3DXVECTOR3 previous;
    for (int i = 0; i <= 20; ++i) {
        const float a = float(i) * kPi / 10;
        const D3DXVECTOR3 p = centre + radius * (std::cos(a) * u + std::sin(a) * v);
        if (i >= 1)
            AddLine(previous, p, color);
        AddLine(apex, p, color);
        previous = p;
    }
}

void CDebugInfo::DrawArrow(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXCOLOR& color)
{
    D3DXVECTOR3 d = to - from;
    D3DXVec3Normalize(&d, &d);
    D3DXVECTOR3 p1 = d.z < 0.99f ? D3DXVECTOR3(d.y, -d.x, 0) : D3DXVECTOR3(-d.z, 0, d.x);
    D3DXVec3Normalize(&p1, &p1);
    D3DXVECTOR3 p2;
    D3DXVec3Cross(&p2, &d, &p1);
    D3DXVec3Normalize(&p2, &p2);
    const D3DXVECTOR3 tip = to + d;
    AddTriangle(to - 0.5f * p1, to + 0.5f * p1, tip, color);
    AddTriangle(to - 0.5f * p2, to + 0.5f * p2, tip, color);
    for (const D3DXVECTOR3& p : {p1, p2}) {
        const D3DXVECTOR3 side = 0.1f * p;
        AddTriangle(from - side, from + side, to + side, color);
        AddTriangle(from - side, to + side, to - side, color);
    }
}

void CDebugInfo::DrawBoxCorners(const D3DXVECTOR3 corners[8], const D3DXCOLOR& color)
{
    static const int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                      {6, 7}, {7, 4}, {4, 0}, {5, 1}, {6, 2}, {7, 3}};
    for (const auto& edge : kEdges)
        AddLine(corners[edge[0]], corners[edge[1]], color);
}

void CDebugInfo::DrawBox(const D3DXVECTOR3& c, float width, float height, float depth, const D3DXCOLOR& color)
{
    const float x = width / 2, y = height / 2, z = depth / 2;
    for (float side : {y, -y}) {
        const D3DXVECTOR3 a(c.x - x, c.y + side, c.z - z), b(c.x + x, c.y + side, c.z - z);
        const D3DXVECTOR3 e(c.x + x, c.y + side, c.z + z), f(c.x - x, c.y + side, c.z + z);
        AddLine(a, b, color);
        AddLine(b, e, color);
        AddLine(e, f, color);
        AddLine(f, a, color);
    }
    for (float px : {-x, x})
        for (float pz : {-z, z})
            AddLine(D3DXVECTOR3(c.x + px, c.y + y, c.z + pz), D3DXVECTOR3(c.x + px, c.y - y, c.z + pz), color);
}

void CDebugInfo::DrawOrientedBox(const D3DXVECTOR3& centre, const D3DXVECTOR3& size, const D3DXMATRIX& matrix,
                                 const D3DXCOLOR& color)
{
    const D3DXVECTOR3 h = 0.5f * size;
    const float signs[8][3] = {{-1, -1, 1},  {-1, 1, 1},  {1, 1, 1},  {1, -1, 1},
                               {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}};
    D3DXVECTOR3 corners[8];
    for (int i = 0; i < 8; ++i) {
        const D3DXVECTOR3 local(signs[i][0] * h.x, signs[i][1] * h.y, signs[i][2] * h.z);
        D3DXVec3TransformNormal(&corners[i], &local, &matrix);
        corners[i] += centre;
    }
    DrawBoxCorners(corners, color);
}

void CDebugInfo::DrawGrid(const D3DXVECTOR3& c, int32_t columns, int32_t rows, float width, float height,
                          const D3DXCOLOR& color)
{
    if (columns <= 0 || rows <= 0)
        return;
    for (int32_t i = 0; i <= columns; ++i) {
        const float x = c.x - width / 2 + float(i) * width / float(columns);
        AddLine(D3DXVECTOR3(x, c.y + height / 2, c.z), D3DXVECTOR3(x, c.y - height / 2, c.z), color);
    }
    for (int32_t j = 0; j <= rows; ++j) {
        const float y = c.y - height / 2 + float(j) * height / float(rows);
        AddLine(D3DXVECTOR3(c.x + width / 2, y, c.z), D3DXVECTOR3(c.x - width / 2, y, c.z), color);
    }
}

void CDebugInfo::DrawRing(float radius, const D3DXVECTOR3& centre, const D3DXVECTOR3& axis, const D3DXCOLOR& color)
{
    D3DXVECTOR3 u, v;
    PlaneAcross(axis, &u, &v);
    const float step = 0.15707964f;
    for (int i = 0; i < 40; ++i) {
        const float a = float(i) * step, b = float(i + 1) * step;
        AddLine(centre + radius * (std::cos(a) * u + std::sin(a) * v),
                centre + radius * (std::cos(b) * u + std::sin(b) * v), color);
    }
}

void CDebugInfo::DrawAxisCircles(const D3DXVECTOR3& centre, float radius, const D3DXCOLOR& color)
{
    DrawRing(radius, centre, D3DXVECTOR3(1, 0, 0), color);
    DrawRing(radius, centre, D3DXVECTOR3(0, 1, 0), color);
    DrawRing(radius, centre, D3DXVECTOR3(0, 0, 1), color);
}

void CDebugInfo::DrawMarker(const D3DXVECTOR3& c, float size, const D3DXCOLOR& color)
{
    const float h = size / 2;
    const D3DXVECTOR3 corners[4] = {D3DXVECTOR3(c.x - h, c.y - h, c.z), D3DXVECTOR3(c.x + h, c.y - h, c.z),
                                    D3DXVECTOR3(c.x + h, c.y + h, c.z), D3DXVECTOR3(c.x - h, c.y + h, c.z)};
    for (int i = 0; i < 4; ++i)
        AddLine(corners[i], corners[(i + 1) % 4], color);
    for (const D3DXVECTOR3& corner : corners) {
        AddLine(corner, D3DXVECTOR3(c.x, c.y, c.z + 1.5f * h), color);
        AddLine(corner, D3DXVECTOR3(c.x, c.y, c.z - 1.5f * h), color);
    }
}

void CDebugInfo::DrawCylinder(const D3DXVECTOR3& base, const D3DXVECTOR3& axis, float length, bool top, bool bottom,
                              const D3DXCOLOR& color, float startAngle, float radius)
{
    D3DXVECTOR3 u, v;
    PlaneAcross(axis, &u, &v);
    const D3DXVECTOR3 lift = length * axis;
    const float step = 0.07853982f;
    for (int i = 0; i < 80; ++i) {
        const float a = startAngle + float(i) * step, b = a + step;
        const D3DXVECTOR3 p = base + radius * (std::cos(a) * u + std::sin(a) * v);
        const D3DXVECTOR3 q = base + radius * (std::cos(b) * u + std::sin(b) * v);
        AddLine(p, q, color);
        if (bottom)
            AddLine(base, p, color);
        AddLine(p + lift, q + lift, color);
        if (top)
            AddLine(base, p + lift, color);
        AddLine(p, p + lift, color);
    }
}

int32_t CDebugInfo::DrawText(uint32_t x, uint32_t y, const std::string& text, const D3DXCOLOR& color, bool immediate)
{
    return DrawAlignedText(x, y, D3DXVECTOR2(0, 0), text, color, immediate);
}

int32_t CDebugInfo::DrawAlignedText(uint32_t x, uint32_t y, const D3DXVECTOR2& alignment, const std::string& text,
                                    const D3DXCOLOR& color, bool immediate)
{
    const D3DXVECTOR2 position{float(x), float(y)};
    if (!immediate)
        return m_PersistentText.AddAlignedText(text, position, alignment, color, 1.0f);
    m_ImmediateText.Clear();
    const int32_t width = m_ImmediateText.AddAlignedText(text, position, alignment, color, 1.0f);
    m_ImmediateText.Draw();
    return width;
}

void CDebugInfo::SetTextPanel(int32_t x, int32_t y, int32_t lineHeight)
{
    m_iPanelX = x;
    m_iPanelY = y;
    m_iLineHeight = lineHeight;
    m_iCursorY = y;
}

void CDebugInfo::AddTextLine(const std::string& text)
{
    DrawText(uint32_t(m_iPanelX), uint32_t(m_iCursorY), text, D3DXCOLOR(1, 1, 1, 1), false);
    m_iCursorY += m_iLineHeight;
    m_iPanelWidth = std::max(m_iPanelWidth, int32_t(m_PersistentText.GetTextWidth(text, 1.0f)));
}

void CDebugInfo::AddInfoLine(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    m_InfoLines.push_back(Format(format, arguments));
    va_end(arguments);
}

void CDebugInfo::AddTimedMessage(float seconds, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    m_TimedMessages.push_back({seconds, Format(format, arguments)});
    va_end(arguments);
}

void CDebugInfo::AddLabel(const D3DXVECTOR3& position, const std::string& text, const D3DXCOLOR& color, float scale)
{
    m_Labels.push_back({position, text, color, scale});
}

void CDebugInfo::AddGraphValue(float value, const std::string& name)
{
    std::deque<float>& series = m_Graphs[name];
    series.push_back(value);
    // Older values than any graph can show are dropped, so a series never grows without end.
    while (series.size() > MaxGraphValues)
        series.pop_front();
}

void CDebugInfo::DrawGraph(int32_t x, int32_t y, int32_t width, int32_t height, const std::string& name, float scale,
                           const D3DXCOLOR& lineColor, const D3DXCOLOR& frameColor)
{
    DrawText(uint32_t(x + 1), uint32_t(y + 1), name, lineColor, false);
    const int32_t mid = (height - 2) / 2 + y + 1;
    const auto found = m_Graphs.find(name);
    if (found != m_Graphs.end()) {
        const std::deque<float>& series = found->second;
        for (int32_t k = 0; k < width - 2 && size_t(k) < series.size(); ++k) {
            const float value = series[series.size() - 1 - size_t(k)];
            const float column = float(x + width - 2 - k);
            AddScreenLine(D3DXVECTOR2(column, float(mid)), D3DXVECTOR2(column, float(mid) - scale * value), lineColor);
        }
    }
    const float left = float(x), top = float(y), right = float(x + width), bottom = float(y + height);
    AddScreenLine(D3DXVECTOR2(left, top), D3DXVECTOR2(right, top), frameColor);
    AddScreenLine(D3DXVECTOR2(left, top), D3DXVECTOR2(left, bottom), frameColor);
    AddScreenLine(D3DXVECTOR2(right, top), D3DXVECTOR2(right, bottom), frameColor);
    AddScreenLine(D3DXVECTOR2(left, bottom), D3DXVECTOR2(right, bottom), frameColor);
}

void CDebugInfo::DrawTimedMessages()
{
    const float elapsed = float(m_Timer.GetElapsedTime());
    for (size_t i = 0; i < m_TimedMessages.size();) {
        m_TimedMessages[i].remaining -= elapsed;
        if (m_TimedMessages[i].remaining <= 0) {
            m_TimedMessages.erase(m_TimedMessages.begin() + std::ptrdiff_t(i));
            continue;
        }
        AddTextLine(m_TimedMessages[i].text);
        ++i;
    }
}

void CDebugInfo::DrawLabels()
{
    m_LabelText.Clear();
    IDirect3DDevice9* device = m_pStates->m_pDevice;
    if (!device)
        return;
    D3DVIEWPORT9 viewport = {};
    device->GetViewport(&viewport);
    const D3DXMATRIX view(*m_pStates->GetTransform(D3DTS_VIEW));
    const D3DXMATRIX projection(*m_pStates->GetTransform(D3DTS_PROJECTION));
    const D3DXMATRIX viewProjection = view * projection;
    for (const Label& label : m_Labels) {
        D3DXVECTOR4 p;
        D3DXVec3Transform(&p, &label.position, &viewProjection);
        if (p.z <= 0)
            continue;
        const float x = std::floor((p.x / p.w + 1) * 0.5f * float(viewport.Width));
        const float y = std::floor((0.5f - p.y / p.w * 0.5f) * float(viewport.Height));
        size_t start = 0;
        for (int k = 0;; ++k) {
            const size_t end = label.text.find('\n', start);
            m_LabelText.AddText(label.text.substr(start, end == std::string::npos ? end : end - start),
                                D3DXVECTOR2(x, y + float(k * m_iLineHeight)), label.color, label.scale);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    m_LabelText.Draw();
}

void CDebugInfo::Clear()
{
    m_Lines.Clear();
    m_ScreenLines.Clear();
    m_Triangles.Clear();
    m_PersistentText.Clear();
    m_Labels.clear();
    m_InfoLines.clear();
    m_iCursorY = m_iPanelY;
}

void CDebugInfo::SetDebugStates()
{
    IDirect3DDevice9* device = m_pStates->m_pDevice;
    device->SetPixelShader(nullptr);
    m_pStates->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    m_pStates->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    m_pStates->SetRenderState(D3DRS_FOGENABLE, FALSE);
    m_pStates->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    m_pStates->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    m_pStates->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_pStates->SetRenderState(D3DRS_LASTPIXEL, TRUE);
    m_pStates->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_pStates->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pStates->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    m_pStates->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTexture(0, nullptr);
}

void CDebugInfo::Render()
{
    IDirect3DDevice9* device = m_pStates->m_pDevice;
    if (!device)
        return;
    m_pStates->PushStates();
    SetDebugStates();
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    m_pStates->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    m_pStates->SetRenderState(D3DRS_ZENABLE, TRUE);
    m_Lines.Draw();
    m_ScreenLines.Draw();

    device->SetPixelShader(nullptr);
    m_pStates->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_pStates->SetRenderState(D3DRS_FOGENABLE, FALSE);
    m_pStates->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    m_pStates->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    m_pStates->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_pStates->SetRenderState(D3DRS_LASTPIXEL, TRUE);
    m_pStates->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_pStates->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_pStates->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pStates->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    m_pStates->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_pStates->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    m_pStates->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    m_Triangles.Draw();

    DrawTimedMessages();
    // The info lines (a picked object's description) join the text panel.
    for (const std::string& line : m_InfoLines)
        AddTextLine(line);
    DrawLabels();
    // An opaque black box behind the panel's lines; drawn in its colour rather than
    // from an absent texture, whose colour devices do not agree on.
    if (m_iCursorY > m_iPanelY)
        Font::DrawRect(m_iPanelX - 5, m_iPanelY - 5, m_iPanelX + m_iPanelWidth + 5, m_iCursorY + 3, 0, 0, 0, 1);
    m_PersistentText.Draw();
    m_pStates->PopStates();
}
