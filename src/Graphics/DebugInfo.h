// The process-wide debug overlay: coloured 3D lines and triangles (axes,
// arrows, discs, boxes, grids, cylinders), screen lines, screen text with a
// growing text panel, labels on 3D points, messages that expire, and value
// graphs. Scene objects and the world scene add to it while a frame is built;
// Render draws it once, and Clear empties it for the next frame.
//     CDebugInfo* debug = CDebugInfo::GetInstance();
//     debug->DrawArrow(position, position + 10 * direction, D3DXCOLOR(1, 0, 0, 1));
//     debug->AddGraphValue(fps, "FPS");
#pragma once

#include "Graphics/CachedText.h"
#include "Graphics/Font.h"
#include "Graphics/SimpleMesh.h"
#include "Utils/LocalTimer.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <string>
#include <vector>

class CDeviceStateManager;

class CDebugInfo {
public:
    struct DebugVertex {
        float x, y, z;
        D3DCOLOR color;
    };
    struct ScreenVertex {
        float x, y, z, rhw;
        D3DCOLOR color;
    };
    struct Label {
        D3DXVECTOR3 position;
        std::string text;
        D3DXCOLOR color;
        float scale;
    };
    struct TimedMessage {
        float remaining;
        std::string text;
    };
    // A series keeps at most this many values, the newest; no graph is wider.
    static constexpr size_t MaxGraphValues = 4096;

    static CDebugInfo* GetInstance();
    // For the application's clean-up before the device goes, and for tests.
    static void DeleteInstance();

    void AddLine(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXCOLOR& color);
    void AddTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c, const D3DXCOLOR& color);
    void AddScreenLine(const D3DXVECTOR2& from, const D3DXVECTOR2& to, const D3DXCOLOR& color);
    void DrawDisc(const D3DXVECTOR3& centre, const D3DXVECTOR3& axis, float radius, const D3DXCOLOR& color);
    void DrawCircle(const D3DXVECTOR3& centre, const D3DXVECTOR3& axis, float radius, const D3DXCOLOR& color);
    void DrawArrow(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXCOLOR& color);
    void DrawBoxCorners(const D3DXVECTOR3 corners[8], const D3DXCOLOR& color);
    void DrawBox(const D3DXVECTOR3& centre, float width, float height, float depth, const D3DXCOLOR& color);
    void DrawOrientedBox(const D3DXVECTOR3& centre, const D3DXVECTOR3& size, const D3DXMATRIX& matrix,
                         const D3DXCOLOR& color);
    void DrawGrid(const D3DXVECTOR3& centre, int32_t columns, int32_t rows, float width, float height,
                  const D3DXCOLOR& color);
    void DrawRing(float radius, const D3DXVECTOR3& centre, const D3DXVECTOR3& axis, const D3DXCOLOR& color);
    void DrawAxisCircles(const D3DXVECTOR3& centre, float radius, const D3DXCOLOR& color);
    void DrawMarker(const D3DXVECTOR3& centre, float size, const D3DXCOLOR& color);
    void DrawCylinder(const D3DXVECTOR3& base, const D3DXVECTOR3& axis, float length, bool top, bool bottom,
                      const D3DXCOLOR& color, float startAngle, float radius);

    // Immediate text is drawn at once into the current target; other text joins the persistent panel.
    int32_t DrawText(uint32_t x, uint32_t y, const std::string& text, const D3DXCOLOR& color, bool immediate);
    int32_t DrawAlignedText(uint32_t x, uint32_t y, const D3DXVECTOR2& alignment, const std::string& text,
                            const D3DXCOLOR& color, bool immediate);
    // The console and the text panel are one: lines go down from the origin.
    void SetConsole(int32_t x, int32_t y, int32_t lineHeight) { SetTextPanel(x, y, lineHeight); }
    void SetTextPanel(int32_t x, int32_t y, int32_t lineHeight);
    void AddTextLine(const std::string& text);
    void AddInfoLine(const char* format, ...);
    void AddTimedMessage(float seconds, const char* format, ...);
    void AddLabel(const D3DXVECTOR3& position, const std::string& text, const D3DXCOLOR& color, float scale);
    void AddGraphValue(float value, const std::string& name);
    void DrawGraph(int32_t x, int32_t y, int32_t width, int32_t height, const std::string& name, float scale,
                   const D3DXCOLOR& lineColor, const D3DXCOLOR& frameColor);
    void DrawTimedMessages();
    void DrawLabels();

    // Per frame: lists, persistent panel, labels and info lines are emptied; graphs and messages stay.
    void Clear();
    void SetDebugStates();
    void Render();

    SimpleMesh m_Lines;
    SimpleMesh m_ScreenLines;
    SimpleMesh m_Triangles;
    Font m_Font;
    CachedText m_PersistentText;
    CachedText m_ImmediateText;
    CachedText m_ThirdText;
    CachedText m_LabelText;
    std::vector<Label> m_Labels;
    std::list<std::string> m_InfoLines;
    std::vector<TimedMessage> m_TimedMessages;
    std::map<std::string, std::deque<float>> m_Graphs;
    int32_t m_iPanelX = 0;
    int32_t m_iPanelY = 0;
    int32_t m_iPanelWidth = 0;
    int32_t m_iLineHeight = 0;
    int32_t m_iCursorY = 0;
    CLocalTimer m_Timer;

private:
    CDebugInfo();
    void AddLineVertices(SimpleMesh& mesh, const D3DXVECTOR3& from, const D3DXVECTOR3& to, D3DCOLOR color);

    CDeviceStateManager* m_pStates;
};
