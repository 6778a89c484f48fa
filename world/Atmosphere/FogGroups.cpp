/*
 * Reads the fog group list, collects each group's scene objects by name pattern and writes the
 * group's blended fog onto them as overrides. Setup builds the groups and binds their controllers
 * to tuning; Update then runs each group's controller and copies its result to the objects. The
 * default controller is only handed the camera here, and its result is not computed by Update.
 */
#include "FogGroups.h"

#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"
#include "Utils/StringsFile.h"

#include <algorithm>
#include <cstring>
#include <regex>

namespace {
const char* const FileName = "custom_fog.txt";
const char* const Prefix = "Fog.Controller";

std::string Trimmed(const std::string& line)
{
    const char* const blanks = " \t\r\n\f\v";
    const size_t first = line.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}
} // namespace

std::vector<CustomFogSection> ParseCustomFog(const std::vector<std::string>& lines)
{
    std::vector<CustomFogSection> sections;
    // False after a bad section line, so its patterns go nowhere.
    bool open = false;
    for (const std::string& raw : lines) {
        const std::string line = Trimmed(raw);
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            if (line.back() != ']' || line.size() < 2) {
                LogPrintf(&MainLog, "Error: fog group line \"%s\" in %s has no closing \"]\"; skipped\n", line.c_str(),
                          FileName);
                // Closing the section keeps the patterns below a bad header from joining the group
                // before it.
                open = false;
                continue;
            }
            // An empty "[]" leaves open as it was, so patterns after it still go to the group
            // opened earlier.
            if (line.size() < 3)
                continue;
            sections.push_back({line.substr(1, line.size() - 2), {}});
            open = true;
            continue;
        }
        if (open)
            sections.back().m_Patterns.push_back(line);
    }
    return sections;
}

D3DCOLOR FogColorToD3D(const D3DXCOLOR& color)
{
    // Clamping first keeps the result within a byte, and adding 0.5 rounds to the nearest step:
    // 0.5 becomes 128 and 1.0 becomes 255.
    auto channel = [](float c) { return D3DCOLOR(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return channel(color.a) << 24 | channel(color.r) << 16 | channel(color.g) << 8 | channel(color.b);
}

void FogGroups::Setup(Scene& scene, TuningControl& tuning)
{
    m_DefaultController.Setup(tuning, Prefix, m_sDefaultName);
    std::vector<std::string> lines;
    DXUtil::LoadStringsFile(FileName, lines);
    for (const CustomFogSection& section : ParseCustomFog(lines)) {
        auto group = std::make_unique<CustomFogGroup>();
        group->m_sName = section.m_sName;
        for (const std::string& pattern : section.m_Patterns) {
            try {
                // The set keeps an object once even if several patterns match it. A malformed
                // pattern is logged by itself, and the group's other patterns still apply.
                for (GeomObject* object : scene.FindObjects(pattern))
                    group->m_Objects.insert(object);
            } catch (const std::regex_error&) {
                LogPrintf(&MainLog, "Error: bad object pattern \"%s\" in %s\n", pattern.c_str(), FileName);
            }
        }
        m_Groups.push_back(std::move(group));
    }
    for (auto& group : m_Groups)
        group->m_Controller.Setup(tuning, Prefix, group->m_sName);
}

void FogGroups::Update(Camera* camera)
{
    m_DefaultController.m_pCamera = camera;
    for (auto& group : m_Groups) {
        FogController& controller = group->m_Controller;
        controller.m_pCamera = camera;
        float heading = 0;
        float pitch = 0;
        controller.GetCameraAngles(&heading, &pitch);
        controller.Update(heading, pitch);
        const D3DCOLOR color = FogColorToD3D(controller.m_ResultColor);
        DWORD density;
        static_assert(sizeof(density) == sizeof(controller.m_fResultDensity));
        // Direct3D 9 takes the fog density render state as a DWORD holding the float's bits, so
        // the bits are copied, not the value converted.
        std::memcpy(&density, &controller.m_fResultDensity, sizeof(density));
        // An object that belongs to two groups ends up with the fog of the later one, whose write
        // replaces the first.
        for (GeomObject* object : group->m_Objects) {
            object->m_FogColor = {true, color};
            object->m_FogDensity = {true, density};
        }
    }
}
