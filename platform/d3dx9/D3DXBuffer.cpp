#include "D3DXBuffer.h"

#include <cstring>
#include <new>

const GUID IID_ID3DXBuffer = {0x8ba5fb08, 0x5195, 0x40e2, {0xac, 0x58, 0x0d, 0x98, 0x9c, 0x3a, 0x01, 0x02}};

namespace QmDx {

void ReturnText(std::string_view text, LPD3DXBUFFER* out)
{
    if (!out)
        return;
    auto* buffer = new D3DXBuffer(text.size() + 1);
    std::memcpy(buffer->GetBufferPointer(), text.data(), text.size());
    static_cast<char*>(buffer->GetBufferPointer())[text.size()] = '\0';
    *out = buffer;
}

void ReturnCode(const std::vector<DWORD>& code, LPD3DXBUFFER* out)
{
    if (!out)
        return;
    auto* buffer = new D3DXBuffer(code.size() * sizeof(DWORD));
    if (!code.empty())
        std::memcpy(buffer->GetBufferPointer(), code.data(), code.size() * sizeof(DWORD));
    *out = buffer;
}

} // namespace QmDx

HRESULT D3DXCreateBuffer(DWORD NumBytes, LPD3DXBUFFER* ppBuffer)
{
    if (!ppBuffer)
        return D3DERR_INVALIDCALL;
    *ppBuffer = new (std::nothrow) QmDx::D3DXBuffer(NumBytes);
    return *ppBuffer ? S_OK : E_OUTOFMEMORY;
}
