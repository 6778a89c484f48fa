#include "Utils/TuningControl/TuningControl.h"

#include "Utils/ClassicLocaleScope.h"
#include "Utils/Log.h"
#include "Utils/TuningControl/Branch.h"
#include "Utils/TuningControl/StructLoader.h"

#include <windows.h>

#include <cstdio>
#include <unistd.h>

namespace {
// The tunable-parameter text among the executable's resources.
const char* const CONTROL_FILE_TYPE = "CONTROLFILE";
const WORD CONTROL_FILE_ID = 108;

// Older copies of a saved file: "<file>.bak1" (newest) to "<file>.bak5".
const int BACKUP_COUNT = 5;

std::string BackupName(const std::string& fileName, int n) { return fileName + ".bak" + std::to_string(n); }
} // namespace

bool TuningControl::LoadControlFile()
{
    const HMODULE hModule = GetModuleHandleA(nullptr);
    const HRSRC hResource = FindResourceA(hModule, MAKEINTRESOURCE(CONTROL_FILE_ID), CONTROL_FILE_TYPE);
    if (!hResource) {
        LogPrintf(&MainLog, "Tuning: the resource %s %u is missing\n", CONTROL_FILE_TYPE,
                  static_cast<unsigned>(CONTROL_FILE_ID));
        SelectPath(m_pLoader->GetCursorPath(), -1);
        return false;
    }
    const HGLOBAL hData = LoadResource(hModule, hResource);
    const char* pText = static_cast<const char*>(LockResource(hData));
    const std::string text(pText ? pText : "", pText ? SizeofResource(hModule, hResource) : 0);
    FreeResource(hData);
    return LoadFromText(text);
}

bool TuningControl::LoadFromText(const std::string& text)
{
    const bool bAllRead = m_pLoader->ParseText(text, CStructLoader::MODE_KEEP_HIDDEN);
    FinishLoad();
    return bAllRead;
}

void TuningControl::Save(const std::string& fileName)
{
    const std::string tempName = fileName + ".tmp";
    FILE* pFile = std::fopen(tempName.c_str(), "w");
    if (!pFile) {
        LogPrintf(&MainLog, "Tuning: cannot write \"%s\"\n", tempName.c_str());
        return;
    }
    const CClassicLocaleScope classicNumbers;
    m_pRoot->WriteValues(pFile, "");
    m_pRoot->WriteState(pFile, "");
    if (!m_CurrentLine.m_sPath.empty())
        std::fprintf(pFile, "(%s) \n", m_CurrentLine.m_sPath.c_str());
    // On disk before the rename, so a power cut leaves the old file or the new one.
    const bool bWritten = !std::ferror(pFile) && std::fflush(pFile) == 0 && fsync(fileno(pFile)) == 0;
    if (std::fclose(pFile) != 0 || !bWritten) {
        // A short file must not push the good copies down the backup chain.
        LogPrintf(&MainLog, "Tuning: writing \"%s\" failed; \"%s\" is left as it was\n", tempName.c_str(),
                  fileName.c_str());
        std::remove(tempName.c_str());
        return;
    }
    std::remove(BackupName(fileName, BACKUP_COUNT).c_str());
    for (int n = BACKUP_COUNT; n >= 2; --n)
        std::rename(BackupName(fileName, n - 1).c_str(), BackupName(fileName, n).c_str());
    std::rename(fileName.c_str(), BackupName(fileName, 1).c_str());
    std::rename(tempName.c_str(), fileName.c_str());
}
