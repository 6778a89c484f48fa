// Vertex and index buffers: a CPU copy that Lock hands out, sent to the GL
// buffer on Unlock (the locked range, or the whole copy after DISCARD). A
// write-only GL buffer keeps no copy: its locks write into scratch memory
// that lives until the last Unlock (kept between locks of a dynamic buffer),
// and a DISCARD sends only the range its locks wrote.
#pragma once

#include "Tracked.h"
#include "Unknown.h"

#include <epoxy/gl.h>

#include <memory>
#include <vector>

namespace qmd3d9 {

class BufferGL : public Tracked {
public:
    BufferGL(Device* device, D3DPOOL pool, UINT length, DWORD usage);
    ~BufferGL() override;
    void ReleaseGL() override;

    HRESULT LockRange(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT UnlockRange();

    GLuint GLName() const { return m_uBuffer; }
    UINT Length() const { return m_uLength; }
    DWORD m_dwUsage;

private:
    // The bytes a lock writes to: the kept copy, or the scratch memory.
    BYTE* LockTarget();
    void Upload(const BYTE* bytes);

    UINT m_uLength;
    std::vector<BYTE> m_Data;
    std::unique_ptr<BYTE[]> m_pScratch;
    GLuint m_uBuffer = 0;
    int m_iLocks = 0;
    bool m_bDiscard = false;
    UINT m_uDirtyBegin = 0;
    UINT m_uDirtyEnd = 0;
};

// What vertex and index buffers share as resources.
template <class Interface>
class BufferT : public Unknown<Interface>, public BufferGL {
public:
    using BufferGL::BufferGL;
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    bool PubliclyHeld() const override { return this->RefCount() > 0; }
    void AddBinding() override { this->AddInternalRef(); }
    void ReleaseBinding() override { this->ReleaseInternal(); }
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override { }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override
    {
        return LockRange(offset, size, data, flags);
    }
    HRESULT Unlock() override { return UnlockRange(); }
};

class VertexBuffer final : public BufferT<IDirect3DVertexBuffer9> {
public:
    VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* pDesc) override;

protected:
    bool Supports(REFIID riid) const override;

private:
    DWORD m_dwFVF;
};

class IndexBuffer final : public BufferT<IDirect3DIndexBuffer9> {
public:
    IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* pDesc) override;
    D3DFORMAT Format() const { return m_Format; }

protected:
    bool Supports(REFIID riid) const override;

private:
    D3DFORMAT m_Format;
};

} // namespace qmd3d9
