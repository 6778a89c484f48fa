// A file of a disk folder, read through stdio.
#pragma once

#include "IStorageFile.h"

#include <cstdio>
#include <vector>

namespace Storage {

class CDiskFile : public IStorageFile {
public:
    explicit CDiskFile(FILE* stream)
        : m_pStream(stream)
    {
    }
    CDiskFile(const CDiskFile&) = delete;
    CDiskFile& operator=(const CDiskFile&) = delete;
    ~CDiskFile() override;

    uint32_t GetSize() override;
    int Read(void* destination, uint32_t count) override;
    uint32_t Tell() override;
    bool Seek(uint32_t position) override;
    // A copy of the bytes, read from the position, which stays where it was.
    const void* GetData(uint32_t count) override;
    void ReleaseData() override;

private:
    FILE* m_pStream;
    std::vector<unsigned char> m_Data;
};

} // namespace Storage
