// Timed lines of text over the running scene (the F1 help): each line appears
// after its delay, fades in and out, and leaves the list when its time is up.
// The frame drawing draws the list every frame. Main thread only.
#pragma once

#include "Utils/LocalTimer.h"

#include <d3dx9math.h>

#include <string>
#include <vector>

class CachedText;

class CHelpText {
public:
    struct Line {
        std::string m_strText;
        float m_fStart = 0;
        float m_fLifetime = 0;
        float m_fX = 0, m_fY = 0;
        D3DXCOLOR m_Color;
        float m_fScale = 1;
        int m_iAlpha = 0; // of the last drawing, 0..255
    };

    static CHelpText& Instance();

    void AddLine(const std::string& text, float x, float y, const D3DXCOLOR& color, float scale, float delay,
                 float lifetime);
    // Drops the expired lines and adds each visible one, shadow first, to the batch.
    void Draw(CachedText& text);

    std::vector<Line>& GetLines() { return m_Lines; }

    float m_fFadeIn = 0.25f;
    float m_fFadeOut = 0.25f;
    // The text is drawn this far left of and above its shadow.
    float m_fShadowX = 0.8f;
    float m_fShadowY = 0.9f;
    CLocalTimer m_Timer;

private:
    CHelpText();

    std::vector<Line> m_Lines;
};
