// An intrusive reference count: holders raise and lower it, and the holder
// that brings it back to zero deletes the object.
#pragma once

class RefCounter {
public:
    RefCounter() = default;
    RefCounter(const RefCounter&) = delete;
    RefCounter& operator=(const RefCounter&) = delete;
    virtual ~RefCounter() = default;

    int AddRef() { return ++m_iRefCount; }
    int Release() {
        const int count = --m_iRefCount;
        if (count <= 0)
            delete this;
        return count;
    }
    int GetRefCount() const { return m_iRefCount; }

private:
    int m_iRefCount = 0;
};
