/*
 * Holds timed text lines and turns them into faded text for each frame. AddLine stamps a line with
 * the timer's present time plus its delay, and Draw compares that start with the same timer, so
 * setting the timer back delays the lines already listed.
 */
#include "HelpText.h"

#include "Graphics/CachedText.h"

#include <algorithm>

CHelpText& CHelpText::Instance()
{
    // Kept to the end of the process, for lines still fading when the run ends.
    static CHelpText* help = new CHelpText();
    return *help;
}

CHelpText::CHelpText() { m_Timer.SetTime(0); }

void CHelpText::AddLine(const std::string& text, float x, float y, const D3DXCOLOR& color, float scale, float delay,
                        float lifetime)
{
    Line line;
    line.m_strText = text;
    line.m_fStart = static_cast<float>(m_Timer.GetTime()) + delay;
    line.m_fLifetime = lifetime;
    line.m_fX = x;
    line.m_fY = y;
    line.m_Color = color;
    line.m_fScale = scale;
    m_Lines.push_back(line);
}

void CHelpText::Draw(CachedText& text)
{
    const float now = static_cast<float>(m_Timer.GetTime());
    m_Lines.erase(std::remove_if(m_Lines.begin(), m_Lines.end(),
                                 [now](const Line& line) { return now - line.m_fStart > line.m_fLifetime; }),
                  m_Lines.end());
    for (Line& line : m_Lines) {
        const float age = now - line.m_fStart;
        // A line whose delay has not passed has a negative age and waits in the list.
        if (age <= 0 || age >= line.m_fLifetime)
            continue;
        float alpha = line.m_Color.a;
        // The two fades multiply when a short line is in both: with a lifetime of 0.4 and fades of
        // 0.25, age 0.2 gives 0.8 x 0.8 = 0.64 of the colour's alpha.
        if (age < m_fFadeIn)
            alpha = alpha * age / m_fFadeIn;
        if (age > line.m_fLifetime - m_fFadeOut)
            alpha = alpha * (line.m_fLifetime - age) / m_fFadeOut;
        line.m_iAlpha = static_cast<int>(alpha * 255);
        text.AddText(line.m_strText, D3DXVECTOR2(line.m_fX, line.m_fY), D3DXCOLOR(0, 0, 0, alpha), line.m_fScale);
        const D3DXCOLOR color(line.m_Color.r, line.m_Color.g, line.m_Color.b, alpha);
        text.AddText(line.m_strText, D3DXVECTOR2(line.m_fX - m_fShadowX, line.m_fY - m_fShadowY), color, line.m_fScale);
    }
}
