// A resource of the executable as a file: reads go straight to the embedded bytes,
// never past their end.
#pragma once

#include "IStorageFile.h"

#include <windows.h>

namespace Storage {

class CResourceFile : public IStorageFile {
public:
    CResourceFile(const unsigned char* data, uint32_t size, HGLOBAL resource)
        : m_pData(data)
        , m_uSize(size)
        , m_hResource(resource)
    {
    }
    CResourceFile(const CResourceFile&) = delete;
    CResourceFile& operator=(const CResourceFile&) = delete;
    ~CResourceFile() override;

    uint32_t GetSize() override { return m_uSize; }
    int Read(void* destination, uint32_t count) override;
    uint32_t Tell() override { return m_uPosition; }
    // A position beyond the end is refused.
    bool Seek(uint32_t position) override;
    // A pointer into the resource, no copy.
    const void* GetData(uint32_t count) override;
    void ReleaseData() override { }

private:
    const unsigned char* m_pData;
    uint32_t m_uPosition = 0;
    uint32_t m_uSize;
    HGLOBAL m_hResource;
};

} // namespace Storage
