// An RGBA image being painted, and its PNG bytes (stb's encoder, which
// writes the same bytes for the same pixels).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Valley {

struct Colour {
    float r, g, b, a = 1.0f;
};

Colour Lerp(const Colour& a, const Colour& b, float t);
Colour Scale(const Colour& c, float s);
// sRGB bytes (0-255) as a colour.
Colour Rgb(int r, int g, int b, float a = 1.0f);

class CImage {
public:
    CImage(int width, int height);
    int Width() const { return m_iWidth; }
    int Height() const { return m_iHeight; }
    void Set(int x, int y, const Colour& c);
    Colour Get(int x, int y) const;
    // Calls paint(u, v) at every texel centre (u, v in [0, 1), v down the rows).
    template <class Paint>
    void Fill(Paint paint)
    {
        for (int y = 0; y < m_iHeight; ++y)
            for (int x = 0; x < m_iWidth; ++x)
                Set(x, y, paint((float(x) + 0.5f) / float(m_iWidth), (float(y) + 0.5f) / float(m_iHeight)));
    }
    std::string Png() const;

private:
    int m_iWidth, m_iHeight;
    std::vector<uint8_t> m_Rgba;
};

} // namespace Valley
