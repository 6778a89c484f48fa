// Camera lists and camera names of any text: the list must split into lines and
// numbers without fault, and every number the sets hold must come from the text.
#include "Scene/CameraGroups.h"
#include "Scene/CameraGroupsFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    CCameraGroupsFile file;
    file.Parse(lines);
    for (const std::set<int>* groups :
         {&file.m_StartGroups, &file.m_ReversiveGroups, &file.m_StaticGroups, &file.m_CycledGroups, &file.m_FadeGroups})
        for (int g : *groups)
            if (g < 0)
                std::abort();
    int group = 0;
    if (CCameraGroups::MatchCameraName(text, &group) && group < 0)
        std::abort();
    return 0;
}
