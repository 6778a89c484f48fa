// One entry of a pack file, held in memory: a copy of the entry's bytes that
// stays valid and independent of the pack file once it is made.
#pragma once

#include "Utils/IStorageFile.h"

#include <cstdint>
#include <vector>

namespace Storage {

class CSSSFile : public IStorageFile {
public:
    explicit CSSSFile(std::vector<uint8_t> data)
        : m_Data(std::move(data))
    {
    }

    uint32_t GetSize() override { return static_cast<uint32_t>(m_Data.size()); }
    int Read(void* destination, uint32_t count) override;
    uint32_t Tell() override { return m_dwPosition; }
    bool Seek(uint32_t position) override;
    // Points into the entry's own bytes; nothing is copied.
    const void* GetData(uint32_t count) override;
    void ReleaseData() override { }

private:
    std::vector<uint8_t> m_Data;
    uint32_t m_dwPosition = 0;
};

} // namespace Storage
