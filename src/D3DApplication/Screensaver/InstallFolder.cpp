// Finding a file of the installation, and the check for an external scene file.
#include "ScreensaverAppInclude.h"

#include "Utils/Log.h"
#include "Utils/NativePath.h"
#include "Utils/RegistryHelpers.h"

#include <fileapi.h>
#include <libloaderapi.h>
#include <shlobj.h>

#include <spawn.h>
#include <sys/stat.h>

#include <cstdlib>

extern char** environ;

namespace {

const char UninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Everything before the last slash of either kind, without the slash itself; empty when the path
// has none.
std::string ProgramFolder()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    const size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}

// Only a file counts: a folder of that name is passed over.
bool IsFile(const std::string& path)
{
    // stat follows symbolic links, so a link to a regular file counts as a file.
    struct stat info = {};
    return stat(NativePath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

// Returns the full path of the file, not its folder. It lists the possible places first and then
// takes the first one where the file exists; an empty string means that none has it.
std::string CScreensaverApp::GetInstallFolder(const std::string& fileName)
{
    const bool view64 = m_Settings.m_bUse64BitView;
    std::vector<std::string> candidates;
    candidates.push_back(ProgramFolder() + "\\" + fileName);
    std::string appPath;
    DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, SettingsKey(), "AppPath", appPath, view64);
    // The uninstall entries are asked only when no AppPath is stored. An AppPath that lacks the
    // file does not bring them back, but the places added below are still tried.
    if (!appPath.empty()) {
        candidates.push_back(appPath + "\\" + fileName);
    } else {
        for (const char* entry : {"_is1", " and Animated Wallpaper_is1"}) {
            std::string location;
            DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, UninstallKey + m_strAppName + entry, "InstallLocation",
                                       location, view64);
            if (!location.empty())
                candidates.push_back(location + "\\" + fileName);
        }
    }
    char programFiles[MAX_PATH] = {};
    if (SHGetSpecialFolderPathA(nullptr, programFiles, CSIDL_PROGRAM_FILES, FALSE))
        candidates.push_back(std::string(programFiles) + "\\" + m_strShortName + "\\" + fileName);
    char current[MAX_PATH] = {};
    if (GetCurrentDirectoryA(MAX_PATH, current))
        candidates.push_back(std::string(current) + "\\" + fileName);
    // The order of the list is the priority: the running program's own folder comes first and the
    // current directory last.
    for (const std::string& candidate : candidates)
        if (IsFile(candidate))
            return candidate;
    return std::string();
}

// Gives the scene file's folder with its closing backslash, so a file name can be appended
// directly: "C:\Saver\A.sss" gives "C:\Saver\".
std::string CScreensaverApp::CheckSceneFile()
{
    const std::string path = GetInstallFolder(m_strShortName + ".sss");
    if (!path.empty()) {
        const size_t slash = path.find_last_of('\\');
        return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }
    LogPrintf(&MainLog, "ERROR: Can't find external SSS file\n");
    // A new instance tells the user to reinstall; this one ends.
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    const std::string programPath = NativePath(program);
    MainLog.Close();
    // argv points into programPath, which therefore has to live until the spawn call has returned.
    char* const argv[] = {const_cast<char*>(programPath.c_str()), const_cast<char*>("/SHOWNORES"), nullptr};
    pid_t child = 0;
    // posix_spawn returns zero on success, and then this process ends here with code 1. If the
    // start fails, the caller gets an empty string and has to cope without a scene folder, with
    // the log already closed.
    if (posix_spawn(&child, programPath.c_str(), nullptr, nullptr, argv, environ) == 0)
        std::exit(1);
    return std::string();
}
