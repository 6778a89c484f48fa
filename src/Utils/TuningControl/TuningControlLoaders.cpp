// Tuning files read from disk (with the resource as a fallback), the removal
// of callbacks by a name pattern, and the panel's look read from parameters.
#include "Utils/Log.h"
#include "Utils/TuningControl/Branch.h"
#include "Utils/TuningControl/NodePath.h"
#include "Utils/TuningControl/StructLoader.h"
#include "Utils/TuningControl/TuningControl.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <regex>

namespace {

constexpr size_t kLineBuffer = 1024;

bool IsBlank(const char* line) { return line[std::strspn(line, " \t\r\n")] == '\0'; }

} // namespace

void TuningControl::FinishLoad()
{
    m_pRoot->SetExpanded(true);
    SelectPath(m_pLoader->GetCursorPath(), -1);
}

bool TuningControl::LoadControlFileOrResource(const std::string& fileName, uint16_t resourceId, int mode)
{
    bool bOk = true;
    bool bRead = false;
    if (FILE* pFile = std::fopen(fileName.c_str(), "rb")) {
        bRead = true;
        char line[kLineBuffer];
        while (std::fgets(line, sizeof(line), pFile))
            if (bOk)
                bOk = m_pLoader->ParseLine(line, mode);
        std::fclose(pFile);
    } else {
        const HMODULE hModule = GetModuleHandleA(nullptr);
        if (const HRSRC hResource = FindResourceA(hModule, MAKEINTRESOURCE(resourceId), "CONTROLFILE")) {
            bRead = true;
            const HGLOBAL hData = LoadResource(hModule, hResource);
            const char* pText = static_cast<const char*>(LockResource(hData));
            const size_t size = pText ? SizeofResource(hModule, hResource) : 0;
            // Lines end at "\n"; a line longer than the reader takes ends the load.
            for (size_t start = 0; start < size;) {
                const void* found = std::memchr(pText + start, '\n', size - start);
                const size_t end = found ? size_t(static_cast<const char*>(found) - pText) + 1 : size;
                if (end - start > kLineBuffer - 1)
                    break;
                if (bOk)
                    bOk = m_pLoader->ParseLine(std::string(pText + start, end - start), mode);
                start = end;
            }
            FreeResource(hData);
        }
    }
    if (!bRead)
        LogPrintf(&MainLog, "ERROR: neither the file '%s' nor the resource CONTROLFILE %u was found\n",
                  fileName.c_str(), unsigned(resourceId));
    FinishLoad();
    // Nothing loaded is a failure, not an empty success.
    return bOk && bRead;
}

bool TuningControl::LoadFile(const std::string& fileName, int mode)
{
    FILE* pFile = std::fopen(fileName.c_str(), "rb");
    if (!pFile) {
        LogPrintf(&MainLog, "ERROR: File '%s' not found\n", fileName.c_str());
        FinishLoad();
        return false;
    }
    bool bOk = true;
    bool bAnyLine = false;
    int n = 0;
    char line[kLineBuffer];
    while (std::fgets(line, sizeof(line), pFile)) {
        ++n;
        bAnyLine = bAnyLine || !IsBlank(line);
        if (!m_pLoader->ParseLine(line, mode)) {
            LogPrintf(&MainLog, "ошибка описания параметра в строке %i '%s'\n", n, line);
            bOk = false;
        }
    }
    std::fclose(pFile);
    if (!bAnyLine)
        LogPrintf(&MainLog, "ERROR: File '%s' holds no parameters\n", fileName.c_str());
    FinishLoad();
    return bOk && bAnyLine;
}

void TuningControl::RemoveCallbacks(const std::string& pattern)
{
    std::regex expression;
    try {
        expression = std::regex(pattern, std::regex::ECMAScript);
    } catch (const std::regex_error&) {
        LogPrintf(&MainLog, "Tuning: the pattern \"%s\" is no regular expression\n", pattern.c_str());
        return;
    }
    for (size_t table = 0; table < 4; ++table) {
        CallbackTable& callbacks = m_Callbacks[table];
        for (auto it = callbacks.begin(); it != callbacks.end();)
            it = std::regex_match(it->first, expression) ? callbacks.erase(it) : std::next(it);
    }
}

TuningControl::CPanelStyle TuningControl::ReadPanelLook(const std::string& prefix)
{
    CPanelStyle look;
    const struct {
        const char* name;
        float* color;
    } colors[] = {{"ActiveAdd", look.m_ActiveAdd}, {"Branches", look.m_Branches},
                  {"Leaves", look.m_Leaves},       {"Values", look.m_Values},
                  {"Details", look.m_Details},     {"BackgroundColor", look.m_Background},
                  {"Path", look.m_Path},           {"Filter", look.m_Filter}};
    for (const auto& color : colors) {
        const std::string base = prefix + ".Colors." + color.name + ".";
        color.color[2] = ReadValue(base + "b");
        color.color[1] = ReadValue(base + "g");
        color.color[0] = ReadValue(base + "r");
        color.color[3] = 1.0f;
    }
    look.m_bBackground = ReadValue(prefix + ".EnableBackground") != 0.0f;
    look.m_BackgroundDispl[1] = ReadValue(prefix + ".BackgroundDispl.y");
    look.m_BackgroundDispl[0] = ReadValue(prefix + ".BackgroundDispl.x");
    look.m_fFontScale = *GetValuePtrWithDefault(prefix + ".FontScale", 1.0f);
    look.m_nTabShift = CValue::ToInt(ReadValue(prefix + ".TabShift"));
    look.m_Pos[1] = ReadValue(prefix + ".Pos.y");
    look.m_Pos[0] = ReadValue(prefix + ".Pos.x");
    look.m_nShowedParametersDispl = CValue::ToInt(ReadValue(prefix + ".ShowedParametersDispl"));
    return look;
}
