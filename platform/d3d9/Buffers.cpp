#include "Buffers.h"

#include "Device.h"

#include <algorithm>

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
    const bool whole = m_uDirtyBegin == 0 && m_uDirtyEnd == m_uLength;
    if (m_bDiscard) {
        // Orphan the old storage so a draw still reading it is not waited
        // for. Without a kept copy, bytes the locks did not write are
        // undefined afterwards, as in Direct3D.
        const BYTE* fill = whole || m_Data.empty() ? (whole ? bytes : nullptr) : m_Data.data();
        QMGL(glBufferData(GL_ARRAY_BUFFER, m_uLength, fill, usage));
        if (fill)
            return;
    }
    QMGL(glBufferSubData(GL_ARRAY_BUFFER, m_uDirtyBegin, m_uDirtyEnd - m_uDirtyBegin, bytes + m_uDirtyBegin));
}

HRESULT BufferGL::UnlockRange()
{
    if (m_iLocks == 0)
        return D3DERR_INVALIDCALL;
    if (--m_iLocks > 0)
        return D3D_OK;
    if (m_uBuffer && m_pDevice && m_uDirtyEnd > m_uDirtyBegin)
        Upload(LockTarget());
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
