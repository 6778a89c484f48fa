// The renderer's entry. For now it opens its log and writes its banner; the
// application framework takes over here as it grows.
#include "Utils/Log.h"
#include "Utils/RegistryHelpers.h"

#include <windows.h>

#include <string>

namespace {
const char ProductName[] = "Quellmoor";
const char AppName[] = "Quellmoor 3D Screensaver";
const char Version[] = "1.0";
const char MakerKey[] = "Software\\Tarnwick";

// The product name + ".log", in the folder of LogsRootDir, else in the system folder.
std::string LogFilePath()
{
    std::string folder;
    DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "LogsRootDir", folder, true);
    if (folder.empty()) {
        char systemFolder[MAX_PATH] = {};
        GetSystemDirectoryA(systemFolder, MAX_PATH);
        folder = systemFolder;
    }
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    return folder + ProductName + ".log";
}

void OpenLog()
{
    std::string disabled;
    DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "DisableLogging", disabled, true);
    if (disabled != "1")
        OpenLogFile(LogFilePath().c_str());
    LogPrintf(&MainLog, "%s %s (%s %s)\n", AppName, Version, __DATE__, __TIME__);
    LogPrintf(&MainLog, "Architecture: x86\n");
    LogPrintf(&MainLog, "Build Hash: %s\n", "");
}
} // namespace

int main()
{
    OpenLog();
    return 0;
}
