// The buffer pools: many small vertex or index buffers (meshes, text,
// particles, quads) packed into a few large Direct3D buffers. A user writes
// the CPU copy of its CManagedBuffer, calls Update before drawing and binds
// the shared buffer at the managed buffer's offset. After a device reset the
// pools rebuild their buffers from the CPU copies.
#pragma once

#include "Graphics/DeviceObject.h"
#include "Graphics/DeviceStateManager.h"
#include "Graphics/Singleton.h"
#include "Utils/Log.h"

#include <dxerr.h>

#include <d3d9.h>
#include <d3dx9.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

template <typename BufferType, typename FormatType, DWORD MaxElements, DWORD GrowthStep>
class CBufferManager;

// Writes count 32-bit indices as an index buffer's elementSize-byte ones: copied
// as they are, or narrowed to 16 bits (only while every index is below 65536).
inline void WriteIndices(const uint32_t* indices, size_t count, UINT elementSize, void* target)
{
    if (elementSize == 4) {
        std::memcpy(target, indices, count * 4);
        return;
    }
    auto* narrow = static_cast<uint16_t*>(target);
    for (size_t i = 0; i < count; ++i)
        narrow[i] = uint16_t(indices[i]);
}

template <typename BufferType, typename FormatType, DWORD MaxElements, DWORD GrowthStep>
class CManagedBuffer {
public:
    typedef CBufferManager<BufferType, FormatType, MaxElements, GrowthStep> Manager;
    typedef typename Manager::TBufferInfo Info;

    CManagedBuffer(Manager* manager, UINT size, FormatType format, DWORD usage, D3DPOOL pool, bool ownBuffer,
                   const std::string& name)
        : m_pData(static_cast<BYTE*>(std::aligned_alloc(16, (size + 15) / 16 * 16 + 16)), &std::free)
        , m_uSize(size)
        , m_pManager(manager)
        , m_Format(format)
        , m_dwUsage(usage)
        , m_Pool(pool)
        , m_bOwnBuffer(ownBuffer)
        , m_sName(name)
    {
        std::memset(m_pData.get(), 0, size);
        if constexpr (std::is_same_v<BufferType, IDirect3DIndexBuffer9*>)
            m_uElementSize = format == D3DFMT_INDEX16 ? 2 : 4;
        else
            m_uElementSize = D3DXGetFVFVertexSize(format);
        m_uElementCount = m_uElementSize ? size / m_uElementSize : 0;
    }

    // A managed buffer whose CPU copy is the owner's bytes, shared rather
    // than copied (a mesh's vertices); the first Lock gives it its own copy.
    CManagedBuffer(Manager* manager, std::shared_ptr<const std::vector<uint8_t>> shared, FormatType format, DWORD usage,
                   D3DPOOL pool, bool ownBuffer, const std::string& name)
        : CManagedBuffer(manager, 0, format, usage, pool, ownBuffer, name)
    {
        m_uSize = UINT(shared->size());
        m_uElementCount = m_uElementSize ? m_uSize / m_uElementSize : 0;
        m_pShared = std::move(shared);
    }

    // A managed index buffer whose CPU copy is the owner's 32-bit index list,
    // shared rather than copied and narrowed as it is written when the buffer
    // holds 16-bit indices (a mesh's triangles); the first Lock gives it its
    // own copy.
    CManagedBuffer(Manager* manager, std::shared_ptr<const std::vector<uint32_t>> indices, FormatType format,
                   DWORD usage, D3DPOOL pool, bool ownBuffer, const std::string& name)
        : CManagedBuffer(manager, 0, format, usage, pool, ownBuffer, name)
    {
        m_uSize = UINT(indices->size() * m_uElementSize);
        m_uElementCount = UINT(indices->size());
        m_pSharedIndices = std::move(indices);
    }

    // The CPU copy; with modify set the next Update uploads it.
    void* Lock(bool modify)
    {
        if (modify)
            m_bUpToDate = false;
        if (IsShared()) {
            std::unique_ptr<BYTE, void (*)(void*)> own(
                static_cast<BYTE*>(std::aligned_alloc(16, (m_uSize + 15) / 16 * 16 + 16)), &std::free);
            if (m_pShared) {
                std::memcpy(own.get(), m_pShared->data(), std::min<size_t>(m_uSize, m_pShared->size()));
            } else {
                std::memset(own.get(), 0, m_uSize);
                WriteTo(own.get());
            }
            m_pData = std::move(own);
            m_pShared.reset();
            m_pSharedIndices.reset();
        }
        return m_uSize ? m_pData.get() : nullptr;
    }

    void Update()
    {
        if (m_bUpToDate)
            return;
        if (std::shared_ptr<Info> info = m_pInfo.lock())
            info->UpdateManagedBuffers();
    }

    BufferType GetBuffer() const { return m_pBuffer; }
    UINT GetOffset() const { return m_uOffset; }
    UINT GetElementSize() const { return m_uElementSize; }
    UINT GetElementCount() const { return m_uElementCount; }
    UINT GetSize() const { return m_uSize; }
    FormatType GetFormat() const { return m_Format; }
    bool IsUpToDate() const { return m_bUpToDate; }
    bool IsOwnBuffer() const { return m_bOwnBuffer; }
    bool IsShared() const { return m_pShared || m_pSharedIndices; }
    const std::string& GetName() const { return m_sName; }

private:
    friend class CBufferManager<BufferType, FormatType, MaxElements, GrowthStep>;

    // Writes the bytes an upload sends: the owner's while shared, else the
    // own copy. An owner that shrank its data since leaves the target as it was.
    void WriteTo(BYTE* target) const
    {
        if (m_pSharedIndices) {
            const std::vector<uint32_t>& indices = *m_pSharedIndices;
            if (m_uElementSize == 0 || indices.size() < m_uElementCount)
                return;
            WriteIndices(indices.data(), m_uElementCount, m_uElementSize, target);
        } else if (!m_pShared) {
            std::memcpy(target, m_pData.get(), m_uSize);
        } else if (m_pShared->size() >= m_uSize) {
            std::memcpy(target, m_pShared->data(), m_uSize);
        }
    }

    std::unique_ptr<BYTE, void (*)(void*)> m_pData;
    std::shared_ptr<const std::vector<uint8_t>> m_pShared;
    std::shared_ptr<const std::vector<uint32_t>> m_pSharedIndices;
    UINT m_uSize;
    Manager* m_pManager;
    std::weak_ptr<Info> m_pInfo;
    BufferType m_pBuffer = nullptr;
    UINT m_uOffset = 0;
    bool m_bUpToDate = false;
    FormatType m_Format;
    DWORD m_dwUsage;
    D3DPOOL m_Pool;
    bool m_bOwnBuffer;
    UINT m_uElementSize = 0;
    UINT m_uElementCount = 0;
    std::string m_sName;
};

template <typename BufferType, typename FormatType, DWORD MaxElements, DWORD GrowthStep>
class CBufferManager : public singleton<CBufferManager<BufferType, FormatType, MaxElements, GrowthStep>>,
                       public CDeviceObject {
public:
    typedef CManagedBuffer<BufferType, FormatType, MaxElements, GrowthStep> ManagedBuffer;
    static constexpr bool IsIndexPool = std::is_same_v<BufferType, IDirect3DIndexBuffer9*>;

    struct TBufferInfo {
        UINT totalBytes = 0;
        UINT allocatedBytes = 0;
        DWORD usage = 0;
        D3DPOOL pool = D3DPOOL_DEFAULT;
        FormatType format{};
        bool ownBuffer = false;
        BufferType buffer = nullptr;
        UINT elementSize = 0;
        UINT totalElements = 0;
        std::vector<std::weak_ptr<ManagedBuffer>> buffers;

        ~TBufferInfo() { ReleaseBuffer(); }

        // Also after the pool is deleted: neither the managed buffers nor the
        // render-device state's list keep the released buffer.
        void ReleaseBuffer()
        {
            CDeviceStateManager* states = CDeviceStateManager::Instance();
            states->m_uTotalMemory -= allocatedBytes;
            (IsIndexPool ? states->m_uIndexBufferMemory : states->m_uVertexBufferMemory) -= allocatedBytes;
            allocatedBytes = 0;
            if (buffer) {
                if constexpr (IsIndexPool)
                    std::erase(states->m_IndexBuffers, buffer);
                else
                    std::erase(states->m_VertexBuffers, buffer);
                buffer->Release();
            }
            buffer = nullptr;
            for (const auto& weak : buffers) {
                if (std::shared_ptr<ManagedBuffer> managed = weak.lock()) {
                    managed->m_bUpToDate = false;
                    managed->m_pBuffer = nullptr;
                }
            }
        }

        void UpdateManagedBuffers();
    };

    std::shared_ptr<ManagedBuffer> CreateBuffer(UINT size, FormatType format, DWORD usage, D3DPOOL pool, bool ownBuffer,
                                                const std::string& name)
    {
        if constexpr (IsIndexPool)
            pool = D3DPOOL_DEFAULT;
        auto managed =
            std::make_shared<ManagedBuffer>(this, size, format, usage, pool, ForcedOwnBuffer(ownBuffer), name);
        AddManagedBuffer(managed);
        return managed;
    }

    // The same over bytes the caller keeps and does not change while the
    // managed buffer lives (see CManagedBuffer's sharing constructor).
    std::shared_ptr<ManagedBuffer> CreateSharedBuffer(std::shared_ptr<const std::vector<uint8_t>> data,
                                                      FormatType format, DWORD usage, D3DPOOL pool, bool ownBuffer,
                                                      const std::string& name)
    {
        if constexpr (IsIndexPool)
            pool = D3DPOOL_DEFAULT;
        auto managed = std::make_shared<ManagedBuffer>(this, std::move(data), format, usage, pool,
                                                       ForcedOwnBuffer(ownBuffer), name);
        AddManagedBuffer(managed);
        return managed;
    }

    // An index buffer over the caller's 32-bit list, kept and unchanged as
    // above; format may be 16-bit when every index is below 65536.
    std::shared_ptr<ManagedBuffer> CreateSharedIndexBuffer(std::shared_ptr<const std::vector<uint32_t>> indices,
                                                           FormatType format, DWORD usage,
                                                           const std::string& name) requires IsIndexPool
    {
        auto managed = std::make_shared<ManagedBuffer>(this, std::move(indices), format, usage, D3DPOOL_DEFAULT,
                                                       ForcedOwnBuffer(false), name);
        AddManagedBuffer(managed);
        return managed;
    }

    void ReleaseDeviceResources() override
    {
        for (const std::shared_ptr<TBufferInfo>& info : m_Buffers)
            info->ReleaseBuffer();
    }

    const std::vector<std::shared_ptr<TBufferInfo>>& GetBufferInfos() const { return m_Buffers; }

private:
    friend class singleton<CBufferManager>;
    CBufferManager() = default;

    // Without stream offsets every managed buffer needs a buffer of its own.
    static bool ForcedOwnBuffer(bool ownBuffer)
    {
        D3DCAPS9 caps = {};
        CDeviceStateManager::Instance()->m_pDevice->GetDeviceCaps(&caps);
        return ownBuffer || !(caps.DevCaps2 & D3DDEVCAPS2_STREAMOFFSET);
    }

    void AddManagedBuffer(const std::shared_ptr<ManagedBuffer>& managed)
    {
        std::shared_ptr<TBufferInfo> chosen;
        if (!managed->m_bOwnBuffer) {
            for (const std::shared_ptr<TBufferInfo>& info : m_Buffers) {
                if (info->format == managed->m_Format && info->usage == managed->m_dwUsage &&
                    info->pool == managed->m_Pool &&
                    uint64_t(info->totalElements) + managed->m_uElementCount <= MaxElements) {
                    chosen = info;
                    break;
                }
            }
        }
        if (chosen) {
            chosen->totalBytes += managed->m_uSize;
            chosen->totalElements += managed->m_uElementCount;
            chosen->buffers.push_back(managed);
        } else {
            chosen = std::make_shared<TBufferInfo>();
            chosen->usage = managed->m_dwUsage;
            chosen->pool = managed->m_Pool;
            chosen->format = managed->m_Format;
            chosen->ownBuffer = managed->m_bOwnBuffer;
            chosen->elementSize = managed->m_uElementSize;
            chosen->totalBytes = managed->m_uSize;
            chosen->totalElements = managed->m_uElementCount;
            chosen->buffers.push_back(managed);
            m_Buffers.push_back(chosen);
        }
        managed->m_pInfo = chosen;
    }

    std::vector<std::shared_ptr<TBufferInfo>> m_Buffers;
};

typedef CBufferManager<IDirect3DIndexBuffer9*, D3DFORMAT, 1000000, 40000> CIndexBufferManager;
typedef CBufferManager<IDirect3DVertexBuffer9*, DWORD, 0xFFFFFFFF, 5000> CVertexBufferManager;
typedef CIndexBufferManager::ManagedBuffer CManagedIndexBuffer;
typedef CVertexBufferManager::ManagedBuffer CManagedVertexBuffer;

template <typename BufferType, typename FormatType, DWORD MaxElements, DWORD GrowthStep>
void CBufferManager<BufferType, FormatType, MaxElements, GrowthStep>::TBufferInfo::UpdateManagedBuffers()
{
    CDeviceStateManager* states = CDeviceStateManager::Instance();
    if (buffers.empty()) {
        ReleaseBuffer();
        totalBytes = 0;
        totalElements = 0;
        return;
    }

    bool created = false;
    if (totalBytes > allocatedBytes) {
        ReleaseBuffer();
        UINT step = elementSize * GrowthStep;
        if (step == 0)
            step = GrowthStep;
        UINT size = (totalBytes / step + 1) * step;
        HRESULT result;
        const char* operation;
        if constexpr (IsIndexPool) {
            result = states->m_pDevice->CreateIndexBuffer(size, usage, format, pool, &buffer, nullptr);
            operation = "CBufferManager<struct IDirect3DIndexBuffer9 *,enum _D3DFORMAT,1000000,40000>::TBufferInfo::"
                        "UpdateManagedBuffers";
        } else {
            result = states->m_pDevice->CreateVertexBuffer(size, usage, format, pool, &buffer, nullptr);
            operation = "CBufferManager<struct IDirect3DVertexBuffer9 *,unsigned long,4294967295,5000>::TBufferInfo::"
                        "UpdateManagedBuffers";
        }
        if (SUCCEEDED(result)) {
            if constexpr (IsIndexPool)
                states->m_IndexBuffers.push_back(buffer);
            else
                states->m_VertexBuffers.push_back(buffer);
            states->m_uTotalMemory += size;
            (IsIndexPool ? states->m_uIndexBufferMemory : states->m_uVertexBufferMemory) += size;
            allocatedBytes = size;
            created = true;
        } else {
            buffer = nullptr;
            LogPrintf(&MainLog, "FAILED to create buffer: %s (%s)\n", operation, DXGetErrorString(result));
        }
    }
    if (!buffer)
        return;

    // A shared buffer just made, or one whose list lost a member (the rest
    // move down to stay packed), is written whole; otherwise only each run
    // of consecutive out-of-date members is written, dynamic or not.
    bool whole = created;
    for (size_t i = 0; i < buffers.size() && !whole; ++i)
        whole = buffers[i].expired();
    bool removed = false;
    UINT offset = 0;
    for (size_t i = 0; i < buffers.size();) {
        std::shared_ptr<ManagedBuffer> managed = buffers[i].lock();
        if (!whole && managed->m_bUpToDate && managed->m_pBuffer) {
            offset += managed->m_uSize;
            ++i;
            continue;
        }
        // The run: from here to the next up-to-date member (whole: to the end).
        size_t last = i + 1;
        UINT length = managed ? managed->m_uSize : 0;
        for (; last < buffers.size(); ++last) {
            std::shared_ptr<ManagedBuffer> next = buffers[last].lock();
            if (!whole && next->m_bUpToDate && next->m_pBuffer)
                break;
            length += next ? next->m_uSize : 0;
        }
        // A zero-length range needs no lock (a lock of length 0 would take the whole buffer).
        BYTE* target = nullptr;
        if (length) {
            const bool everything = whole || (offset == 0 && length == totalBytes);
            const DWORD flags = (usage & D3DUSAGE_DYNAMIC) && everything ? D3DLOCK_DISCARD : 0;
            void* locked = nullptr;
            if (FAILED(buffer->Lock(offset, length, &locked, flags)) || !locked)
                return;
            target = static_cast<BYTE*>(locked);
        }
        const UINT start = offset;
        for (size_t members = last - i; members > 0; --members) {
            std::shared_ptr<ManagedBuffer> member = buffers[i].lock();
            if (!member) {
                buffers.erase(buffers.begin() + i);
                removed = true;
                continue;
            }
            member->m_pBuffer = buffer;
            member->m_uOffset = offset;
            if (member->m_uSize)
                member->WriteTo(target + (offset - start));
            member->m_bUpToDate = true;
            offset += member->m_uSize;
            ++i;
        }
        if (length)
            buffer->Unlock();
    }
    if (removed) {
        totalBytes = 0;
        totalElements = 0;
        for (const auto& weak : buffers) {
            if (std::shared_ptr<ManagedBuffer> managed = weak.lock()) {
                totalBytes += managed->m_uSize;
                totalElements += managed->m_uElementCount;
            }
        }
    }
}
