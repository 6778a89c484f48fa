// The one ID3DXBuffer implementation, and helpers that hand text and code
// back through a caller's buffer pointer.
#pragma once

#include "d3dx9core.h"

#include <atomic>
#include <string_view>
#include <vector>

namespace QmDx {

class D3DXBuffer final : public ID3DXBuffer {
public:
    explicit D3DXBuffer(size_t bytes) : m_bytes(bytes) {}

    HRESULT QueryInterface(REFIID riid, void** ppvObj) override;
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override;
    LPVOID GetBufferPointer() override { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(m_bytes.size()); }

private:
    std::vector<BYTE> m_bytes;
    std::atomic<ULONG> m_refs{1};
};

// Stores a NUL-terminated copy of the text in *out when out is not null.
void ReturnText(std::string_view text, LPD3DXBUFFER* out);

// Stores a copy of the DWORDs in *out when out is not null.
void ReturnCode(const std::vector<DWORD>& code, LPD3DXBUFFER* out);

// Tells whether two interface ids are the same.
bool SameGuid(const GUID& a, const GUID& b);

// Tells whether an interface id is IUnknown's.
bool IsUnknownId(const GUID& id);

} // namespace QmDx
