// Tuning files read from disk (with the resource as a fallback), the removal
// of callbacks by a name pattern, and the panel's look read from parameters.
#include "Utils/Log.h"
#include "Utils/TuningControl/Branch.h"
#include "Utils/TuningControl/NodePath.h"
#include "Utils/TuningControl/StructLoader.h"
#include "Utils/TuningControl/TuningControl.h"

#include <OutsideFile.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <vector>

namespace {

constexpr size_t kLineBuffer = 1024;

bool IsBlank(const std::string& line) { return line.find_first_not_of(" \t\r\n") == std::string::npos; }

// The file's lines as fgets with a kLineBuffer-byte buffer hands them out: at most
// kLineBuffer - 1 bytes each, the line break kept, and ending at a NUL byte as the
// C string did. A FIFO, a device or an oversized file is refused, and the log says so.
QmOutsideFile::Status ReadLines(const std::string& fileName, std::vector<std::string>* lines)
{
    std::string text, reason;
    const QmOutsideFile::Status status = QmOutsideFile::Read(fileName, QmOutsideFile::Kind::Tuning, &text, &reason);
    if (status == QmOutsideFile::Status::Refused)
        LogPrintf(&MainLog, "ERROR: %s\n", reason.c_str());
    for (size_t start = 0; start < text.size();) {
        const size_t newline = text.find('\n', start);
        const size_t end = std::min(newline == std::string::npos ? text.size() : newline + 1, start + kLineBuffer - 1);
        const std::string chunk = text.substr(start, end - start);
        lines->push_back(chunk.substr(0, chunk.find('\0')));
        start = end;
    }
    return status;
}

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
    std::vector<std::string> lines;
    // A refused file falls back to the resource, as a missing one does.
    if (ReadLines(fileName, &lines) == QmOutsideFile::Status::Read) {
        bRead = true;
        for (const std::string& line : lines)
            if (bOk)
                bOk = m_pLoader->ParseLine(line, mode);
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
    std::vector<std::string> lines;
    const QmOutsideFile::Status status = ReadLines(fileName, &lines);
    if (status != QmOutsideFile::Status::Read) {
        if (status == QmOutsideFile::Status::Missing)
            LogPrintf(&MainLog, "ERROR: File '%s' not found\n", fileName.c_str());
        FinishLoad();
        return false;
    }
    bool bOk = true;
    bool bAnyLine = false;
    int n = 0;
    for (const std::string& line : lines) {
        ++n;
        bAnyLine = bAnyLine || !IsBlank(line);
        if (!m_pLoader->ParseLine(line, mode)) {
            LogPrintf(&MainLog, "ошибка описания параметра в строке %i '%s'\n", n, line.c_str());
            bOk = false;
        }
    }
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
