// The hot-key help: in two columns under the loading screen's progress bar,
// and line after line over the scene on F1.
#include "ScreensaverAppInclude.h"

#include "HelpText.h"

namespace {

// The bytes run alpha, red, green, blue from the top: 0x80FF0000 becomes red 1, green 0, blue 0
// and alpha 128 / 255, about 0.5.
D3DXCOLOR FromArgb(D3DCOLOR color)
{
    return D3DXCOLOR(static_cast<float>((color >> 16) & 0xFF) / 255.0f,
                     static_cast<float>((color >> 8) & 0xFF) / 255.0f, static_cast<float>(color & 0xFF) / 255.0f,
                     static_cast<float>(color >> 24) / 255.0f);
}

// The help's show time and the last full show, for the whole process.
struct HelpShow {
    CLocalTimer timer;
    // Keeps the first F1 from being judged by a timer that no show has started yet.
    bool first = true;
    float lastDelay = 0;
    float lastLifetime = 7.0f;
};

constexpr float kShowSeconds = 7.0f;

} // namespace

// Positions come in unscaled units and are scaled here. With m_fScaleX 2 and x 10, the keys start
// at 20 and the descriptions at 60.
void CScreensaverApp::DrawHelpLines(D3DCOLOR color, unsigned x, unsigned y, unsigned lineHeight)
{
    const float spacing = LineSpacing();
    const int xKey = static_cast<int>(static_cast<float>(x) * m_fScaleX);
    const int xDesc = static_cast<int>(m_fScaleX * 20 + static_cast<float>(xKey));
    int row = static_cast<int>(static_cast<float>(y) * m_fScaleY);
    const int step = static_cast<int>(static_cast<float>(lineHeight) * m_fScaleY + 2 * spacing);
    const D3DXCOLOR textColor = FromArgb(color);
    for (const HelpLine& line : m_HelpLines) {
        // An entry without both texts takes no row, but its hot key still works through OnKeyDown.
        if (line.m_strKeyText.empty() || line.m_strDescription.empty())
            continue;
        m_Text.AddAlignedText(line.m_strKeyText, D3DXVECTOR2(static_cast<float>(xKey), static_cast<float>(row)),
                              D3DXVECTOR2(0, 1), textColor, m_fTextScale);
        m_Text.AddAlignedText(line.m_strDescription, D3DXVECTOR2(static_cast<float>(xDesc), static_cast<float>(row)),
                              D3DXVECTOR2(0, 1), textColor, m_fTextScale);
        row += step;
    }
}

// The first line stands for the whole list; 0 also means that there are no lines.
int CScreensaverApp::GetHelpState()
{
    std::vector<CHelpText::Line>& lines = CHelpText::Instance().GetLines();
    return lines.empty() ? 0 : lines.front().m_iAlpha;
}

// F1 has three outcomes: a new show if none has run within the last seven seconds, nothing while
// lines are fading in or out, and an early close in between.
void CScreensaverApp::ShowHelp()
{
    static HelpShow show;
    CHelpText& help = CHelpText::Instance();
    const float spacing = LineSpacing();
    if (!show.first) {
        const float t = static_cast<float>(show.timer.GetTime());
        if (t <= kShowSeconds) {
            if (t <= show.lastDelay + help.m_fFadeIn || t >= show.lastDelay + show.lastLifetime - help.m_fFadeOut)
                return;
            // The whole list is up: F1 again closes it from the bottom.
            const float d = show.lastLifetime - (t - (help.m_fFadeIn + show.lastDelay)) - help.m_fFadeOut;
            // Moving every start back by d makes the lines older by that much. With lastDelay 0.5,
            // lastLifetime 5.75, both fades 0.5 and t = 3, d is 5.75 - 2 - 0.5 = 3.25 seconds.
            for (CHelpText::Line& line : help.GetLines())
                line.m_fStart -= d;
            return;
        }
    }
    show.first = false;
    const int xKey = static_cast<int>(m_fScaleX * 37);
    const int xDesc = static_cast<int>(m_fScaleX * 20 + static_cast<float>(xKey));
    int row = static_cast<int>(static_cast<float>(100 + m_iHelpOffset) * m_fScaleY);
    const int step = static_cast<int>(m_fScaleY * 15 + 2 * spacing);
    auto channel = [this](const char* name) {
        return static_cast<float>(static_cast<int>(*m_Tuning.GetValuePtr(name)) & 0xFF) / 255.0f;
    };
    const D3DXCOLOR color(channel("LogoColorR"), channel("LogoColorG"), channel("LogoColorB"), 1.0f);
    float delay = 0, lifetime = kShowSeconds;
    for (const HelpLine& line : m_HelpLines) {
        if (line.m_strKeyText.empty() || line.m_strDescription.empty())
            continue;
        // Key and description get the same delay and lifetime, so a row appears and goes as one.
        help.AddLine(line.m_strKeyText, static_cast<float>(xKey), static_cast<float>(row), color, m_fTextScale, delay,
                     lifetime);
        help.AddLine(line.m_strDescription, static_cast<float>(xDesc), static_cast<float>(row), color, m_fTextScale,
                     delay, lifetime);
        row += step;
        // Each row starts 0.1 later but lives 0.25 less, so lower rows end first: the rows end at
        // 7.0, 6.85, 6.7 seconds and so on.
        delay += 0.1f;
        lifetime -= 0.25f;
    }
    // Both values are already one step past the last row's own when they are kept for the next F1.
    show.lastDelay = delay;
    show.lastLifetime = lifetime;
    show.timer.SetTime(0);
}
