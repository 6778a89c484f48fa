#include "Buffers.h"

#include "Device.h"

#include <algorithm>
#include <cstring>

namespace qmd3d9 {

BufferGL::BufferGL(Device* device, D3DPOOL pool, UINT length, DWORD usage)
    : Tracked(device, pool)
    , m_dwUsage(usage)
    , m_uLength(length)
{
    const bool gpu = pool != D3DPOOL_SYSTEMMEM && pool != D3DPOOL_SCRATCH;
    if (!gpu || !(usage & D3DUSAGE_WRITEONLY))
        m_Data.assign(length, 0);
    if (!gpu)
        return;
    GLState& gl = device->GL();
    QMGL(glGenBuffers(1, &m_uBuffer));
    gl.BindArrayBuffer(m_uBuffer);
    // Write-only contents are undefined until written, as in Direct3D.
    QMGL(glBufferData(GL_ARRAY_BUFFER, length, m_Data.empty() ? nullptr : m_Data.data(),
                      usage & D3DUSAGE_DYNAMIC ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW));
}

BufferGL::~BufferGL() { ReleaseGL(); }

void BufferGL::ReleaseGL()
{
    if (!m_uBuffer || !m_pDevice)
        return;
    m_pDevice->MakeCurrent();
    m_pDevice->GL().ForgetBuffer(m_uBuffer);
    QMGL(glDeleteBuffers(1, &m_uBuffer));
    m_uBuffer = 0;
}

BYTE* BufferGL::LockTarget()
{
    if (!m_Data.empty() || m_uLength == 0)
        return m_Data.data();
    // Left uninitialised: only the pages a lock writes are ever touched.
    if (!m_pScratch)
        m_pScratch.reset(new BYTE[m_uLength]);
    return m_pScratch.get();
}

HRESULT BufferGL::LockRange(UINT offset, UINT size, void** data, DWORD flags)
{
    if (!data)
        return D3DERR_INVALIDCALL;
    *data = nullptr;
    if (offset > m_uLength || (size && size > m_uLength - offset))
        return D3DERR_INVALIDCALL;
    if (size == 0)
        size = m_uLength - offset;
    if (flags & D3DLOCK_DISCARD)
        m_bDiscard = true;
    if (!(flags & D3DLOCK_READONLY)) {
        if (m_uDirtyBegin == m_uDirtyEnd) {
            m_uDirtyBegin = offset;
            m_uDirtyEnd = offset + size;
        } else {
            m_uDirtyBegin = std::min(m_uDirtyBegin, offset);
            m_uDirtyEnd = std::max(m_uDirtyEnd, offset + size);
        }
    }
    ++m_iLocks;
    *data = LockTarget() + offset;
    return D3D_OK;
}

void BufferGL::Upload(const BYTE* bytes)
{
    m_pDevice->MakeCurrent();
    GLState& gl = m_pDevice->GL();
    gl.BindArrayBuffer(m_uBuffer);
    const GLenum usage = m_dwUsage & D3DUSAGE_DYNAMIC ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    const GLsizeiptr size = m_uDirtyEnd - m_uDirtyBegin;
    if (m_bDiscard && !m_Data.empty()) {
        // The kept copy makes the whole store new: GL gives it fresh storage
        // when a draw still reads the old one, instead of waiting for it.
        QMGL(glBufferData(GL_ARRAY_BUFFER, m_uLength, m_Data.data(), usage));
        return;
    }
    if (m_bDiscard) {
        // Without a kept copy, what the locks did not write is undefined
        // after a discard, as in Direct3D: only the written range is sent,
        // into storage GL may renew without waiting for queued draws.
        // Orphaning it through glBufferData instead would make a fresh,
        // zero-filled store of the whole buffer at every refill.
        void* mapped = QMGL(
            glMapBufferRange(GL_ARRAY_BUFFER, m_uDirtyBegin, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
        if (mapped) {
            std::memcpy(mapped, bytes + m_uDirtyBegin, static_cast<size_t>(size));
            if (QMGL(glUnmapBuffer(GL_ARRAY_BUFFER)))
                return;
        }
    }
    QMGL(glBufferSubData(GL_ARRAY_BUFFER, m_uDirtyBegin, size, bytes + m_uDirtyBegin));
}

HRESULT BufferGL::UnlockRange()
{
    if (m_iLocks == 0)
        return D3DERR_INVALIDCALL;
    if (--m_iLocks > 0)
        return D3D_OK;
    if (m_uBuffer && m_pDevice && m_uDirtyEnd > m_uDirtyBegin)
        Upload(LockTarget());
    // A dynamic buffer is locked again every frame: its scratch memory stays,
    // so refills write pages already mapped instead of fresh ones.
    if (!(m_dwUsage & D3DUSAGE_DYNAMIC))
        m_pScratch.reset();
    m_bDiscard = false;
    m_uDirtyBegin = m_uDirtyEnd = 0;
    return D3D_OK;
}

template <class Interface>
HRESULT BufferT<Interface>::GetDevice(IDirect3DDevice9** ppDevice)
{
    return Device::Hand(m_pDevice, ppDevice);
}
template class BufferT<IDirect3DVertexBuffer9>;
template class BufferT<IDirect3DIndexBuffer9>;

VertexBuffer::VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : BufferT(device, pool, length, usage)
    , m_dwFVF(fvf)
{
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* pDesc)
{
    if (!pDesc)
        return D3DERR_INVALIDCALL;
    *pDesc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, m_dwUsage, m_Pool, Length(), m_dwFVF};
    return D3D_OK;
}

bool VertexBuffer::Supports(REFIID riid) const
{
    return SameGuid(riid, IID_IDirect3DVertexBuffer9) || SameGuid(riid, IID_IDirect3DResource9) ||
           Unknown::Supports(riid);
}

IndexBuffer::IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : BufferT(device, pool, length, usage)
    , m_Format(format)
{
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* pDesc)
{
    if (!pDesc)
        return D3DERR_INVALIDCALL;
    *pDesc = {m_Format, D3DRTYPE_INDEXBUFFER, m_dwUsage, m_Pool, Length()};
    return D3D_OK;
}

bool IndexBuffer::Supports(REFIID riid) const
{
    return SameGuid(riid, IID_IDirect3DIndexBuffer9) || SameGuid(riid, IID_IDirect3DResource9) ||
           Unknown::Supports(riid);
}

} // namespace qmd3d9
