// A process-wide object created on first use; the application may delete it,
// after which the next Instance creates a new one.
#pragma once

template <typename T>
class singleton {
public:
    static T* Instance()
    {
        if (!s_pInstance)
            s_pInstance = new T();
        return s_pInstance;
    }
    static void DeleteInstance()
    {
        delete s_pInstance;
        s_pInstance = nullptr;
    }

protected:
    singleton() = default;
    ~singleton() = default;

private:
    static inline T* s_pInstance = nullptr;
};
