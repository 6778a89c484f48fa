// One entry of a pack file, held in memory: a copy of the entry's bytes that
// stays valid and independent of the pack file once it is made, read like an
// embedded resource.
#pragma once

#include "Utils/ResourceFile.h"

#include <cstdint>
#include <vector>

namespace Storage {

// Holds the bytes before the resource file that reads them is built.
struct CSSSFileBytes {
    std::vector<uint8_t> m_Data;
};

class CSSSFile : private CSSSFileBytes, public CResourceFile {
public:
    explicit CSSSFile(std::vector<uint8_t> data)
        : CSSSFileBytes{std::move(data)}
        , CResourceFile(m_Data.data(), static_cast<uint32_t>(m_Data.size()), nullptr)
    {
    }
};

} // namespace Storage
