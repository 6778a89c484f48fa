// Bookkeeping shared by everything the device creates: the pool it lives in,
// and the device's list of live objects (Reset refuses to run while
// DEFAULT-pool objects live; a closing device frees their GL objects).
#pragma once

#include <d3d9.h>

namespace qmd3d9 {

class Device;

class Tracked {
public:
    Tracked(Device* device, D3DPOOL pool);
    virtual ~Tracked();
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;

    // The device is closing: free GL objects; CPU data stays for the holder.
    virtual void ReleaseGL() = 0;
    void Orphan() { m_pDevice = nullptr; }
    // Counts toward Reset's refusal: the device's own objects do not, nor do
    // objects that only the device's bindings keep alive.
    virtual bool BlocksReset() const { return m_Pool == D3DPOOL_DEFAULT && !m_bInternal && PubliclyHeld(); }
    // Whether the application still holds a reference.
    virtual bool PubliclyHeld() const { return true; }
    // A binding (texture stage, stream, indices, target) holds the object
    // without adding to its public count.
    virtual void AddBinding() { }
    virtual void ReleaseBinding() { }

    Device* m_pDevice;
    D3DPOOL m_Pool;
    bool m_bInternal = false; // the device's own (back buffers, automatic depth)

private:
    bool m_bRegistered = false;
};

// Rebinds a device slot to another object.
template <class T>
void Bind(T*& slot, T* value)
{
    if (slot == value)
        return;
    if (value)
        value->AddBinding();
    T* old = slot;
    slot = value;
    if (old)
        old->ReleaseBinding();
}

} // namespace qmd3d9
