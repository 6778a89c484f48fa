// Fog-group lists of any bytes, split into lines as the text-list reader does:
// every group has a name, and every pattern is a trimmed, non-empty line that
// is no comment.
#include "Atmosphere/FogGroups.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\r' || data[i] == '\n')
            lines.emplace_back();
        else
            lines.back().push_back(char(data[i]));
    }
    for (const CustomFogSection& section : ParseCustomFog(lines)) {
        if (section.m_sName.empty())
            std::abort();
        for (const std::string& pattern : section.m_Patterns)
            if (pattern.empty() || pattern[0] == '#' || pattern[0] == '[' || pattern.back() == ' ')
                std::abort();
    }
    return 0;
}
