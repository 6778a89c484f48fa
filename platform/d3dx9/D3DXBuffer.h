// The one ID3DXBuffer implementation, and helpers that hand text and code
// back through a caller's buffer pointer.
#pragma once

#include "ComObject.h"
#include "d3dx9core.h"

#include <string_view>
#include <vector>

namespace QmDx {

class D3DXBuffer final : public ComObject<ID3DXBuffer> {
public:
    explicit D3DXBuffer(size_t bytes)
        : m_bytes(bytes)
    {
    }

    HRESULT QueryInterface(REFIID riid, void** ppvObj) override { return Answer(riid, ppvObj, {&IID_ID3DXBuffer}); }
    LPVOID GetBufferPointer() override { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(m_bytes.size()); }

private:
    std::vector<BYTE> m_bytes;
};

// Stores a NUL-terminated copy of the text in *out when out is not null.
void ReturnText(std::string_view text, LPD3DXBUFFER* out);

// Stores a copy of the DWORDs in *out when out is not null.
void ReturnCode(const std::vector<DWORD>& code, LPD3DXBUFFER* out);

} // namespace QmDx
