// An intrusive reference count for things several holders share (meshes,
// managed textures). Main thread only: the count is a plain integer.
#pragma once

class RefCounter {
public:
    RefCounter() = default;
    // A copy is a new object: it starts without holders.
    RefCounter(const RefCounter&) { }
    RefCounter& operator=(const RefCounter&) { return *this; }
    virtual ~RefCounter() = default;

    void AddRef() { ++m_nRefCount; }
    // The holder that lets go of the last reference deletes the object.
    void Release()
    {
        if (--m_nRefCount <= 0)
            delete this;
    }
    int GetRefCount() const { return m_nRefCount; }

private:
    int m_nRefCount = 0;
};
