#include "DdsFixture.h"

namespace {

void Put(std::vector<BYTE>& out, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

} // namespace

std::vector<BYTE> DdsFixture::Build() const
{
    std::vector<BYTE> out = {'D', 'D', 'S', ' '};
    Put(out, 124);
    Put(out, 0x1007 | (mipCount ? 0x20000 : 0)); // caps, height, width, pixel format, mip count
    Put(out, height);
    Put(out, width);
    Put(out, 0);
    Put(out, 0);
    Put(out, mipCount);
    for (int i = 0; i < 11; ++i)
        Put(out, 0);
    Put(out, 32);
    Put(out, pixelFlags);
    Put(out, fourCC);
    Put(out, bits);
    for (DWORD mask : masks)
        Put(out, mask);
    Put(out, 0x1000 | (mipCount > 1 ? 0x400008 : 0));
    Put(out, caps2);
    Put(out, 0);
    Put(out, 0);
    Put(out, 0);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}
