#include "RunLog.h"

#include "Log.h"
#include "RegistryHelpers.h"

#include <UserFolders.h>

namespace {

const char MakerKey[] = "Software\\Tarnwick";

const char* KindSuffix(RunKind kind)
{
    switch (kind) {
    case RunKind::Preview:
        return " Preview";
    case RunKind::Wallpaper:
        return " Wallpaper";
    case RunKind::Settings:
        return " Settings";
    case RunKind::Screensaver:
        break;
    }
    // The screensaver's log keeps the name it always had.
    return "";
}

} // namespace

std::string RunLogPath(const std::string& productName, RunKind kind, bool use64BitView)
{
    std::string folder;
    DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "LogsRootDir", folder, use64BitView);
    if (folder.empty())
        folder = QmUserStateFolder();
    // No folder to write to: the open fails and the log goes to stderr.
    if (folder.empty())
        return std::string();
    if (folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    return folder + productName + KindSuffix(kind) + ".log";
}

void OpenRunLog(const std::string& path, bool use64BitView)
{
    std::string disabled;
    DXUtil::ReadRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "DisableLogging", disabled, use64BitView);
    if (disabled != "1")
        OpenLogFile(path.c_str());
}
