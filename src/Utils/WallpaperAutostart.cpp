#include "WallpaperAutostart.h"

#include "Log.h"
#include "RegistryHelpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace WallpaperAutostart {

namespace {

// The command line as an Exec value of a desktop entry: the quoted argument's
// own escapes, then the escapes of the entry's string values, and %% for %.
std::string ExecValue(const std::string& commandLine)
{
    std::string value;
    for (char c : commandLine) {
        if (c == '\\')
            value += "\\\\\\\\";
        else if (c == '`' || c == '$')
            value += std::string("\\\\") + c;
        else if (c == '%')
            value += "%%";
        else
            value += c;
    }
    return value;
}

// Written beside the entry and renamed over it, so that a session starting meanwhile
// sees the old entry or the new one.
bool WriteDesktopEntry(const std::string& path, const std::string& command, const std::string& name)
{
    const std::string folder = path.substr(0, path.rfind('/'));
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
        mkdir(folder.substr(0, slash).c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    const std::string temporary = path + ".new";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file)
        return false;
    std::fprintf(file, "[Desktop Entry]\nType=Application\nName=%s\nExec=%s\nTerminal=false\n", name.c_str(),
                 ExecValue(command).c_str());
    const bool written = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

std::string DesktopEntryPath()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::string folder;
    if (config && *config == '/')
        folder = config;
    else if (home && *home)
        folder = std::string(home) + "/.config";
    else
        return std::string();
    return folder + "/autostart/" + ValueName + ".desktop";
}

bool ReadCommand(std::string& command)
{
    std::string value;
    if (FAILED(DXUtil::ReadRegistryString(HKEY_CURRENT_USER, RunKey, ValueName, value, true)))
        return false;
    command = value;
    return true;
}

bool WriteCommand(const std::string& command, const std::string& name)
{
    bool written = SUCCEEDED(DXUtil::WriteRegistryString(HKEY_CURRENT_USER, RunKey, ValueName, command, true));
    if (!written)
        LogPrintf(&MainLog, "Error: can't write the Run value %s\n", ValueName);
    const std::string path = DesktopEntryPath();
    if (path.empty()) {
        LogPrintf(&MainLog, "Error: no configuration folder for the autostart entry\n");
        return false;
    }
    if (command.empty()) {
        // An entry left behind, even an empty one, would still start the wallpaper.
        if (std::remove(path.c_str()) != 0 && errno != ENOENT) {
            LogPrintf(&MainLog, "Error: can't remove %s: %s\n", path.c_str(), std::strerror(errno));
            written = false;
        }
    } else if (!WriteDesktopEntry(path, command, name)) {
        LogPrintf(&MainLog, "Error: can't write %s\n", path.c_str());
        written = false;
    }
    return written;
}

} // namespace WallpaperAutostart
