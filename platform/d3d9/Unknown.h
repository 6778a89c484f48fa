// Reference counting shared by every object of the layer. Objects the device
// itself holds (the implicit swap chain and its surfaces) survive a count of
// zero until the device lets them go.
#pragma once

#include <d3d9.h>

#include <cstring>

namespace qmd3d9 {

inline bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

template <class Interface>
class Unknown : public Interface {
public:
    ULONG AddRef() override { return ++m_ulRefs; }
    ULONG Release() override
    {
        const ULONG refs = m_ulRefs ? --m_ulRefs : 0;
        if (refs == 0 && !m_bHeldByDevice)
            delete this;
        return refs;
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!Supports(riid))
            return E_NOINTERFACE;
        *ppv = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }

    // The device drops its hold; the object goes when nobody else has it.
    void LetGoFromDevice()
    {
        m_bHeldByDevice = false;
        if (m_ulRefs == 0)
            delete this;
    }
    void HoldByDevice() { m_bHeldByDevice = true; }
    ULONG RefCount() const { return m_ulRefs; }

    virtual ~Unknown() = default;

protected:
    virtual bool Supports(REFIID riid) const { return SameGuid(riid, IID_IUnknown); }

private:
    ULONG m_ulRefs = 1;
    bool m_bHeldByDevice = false;
};

} // namespace qmd3d9
