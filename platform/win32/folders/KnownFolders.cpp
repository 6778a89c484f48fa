// The known folders: system, temporary, program files and pictures.
#include <shlobj.h>

#include "PathNames.h"
#include "Module.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string HomeFolder()
{
    std::string home = EnvironmentValue("HOME");
    if (home.empty()) {
        if (const passwd* user = getpwuid(getuid()))
            home = user->pw_dir;
    }
    return home;
}

// XDG_PICTURES_DIR from user-dirs.dirs, whose values are "$HOME/..." or absolute.
std::string PicturesFolder()
{
    std::string config = EnvironmentValue("XDG_CONFIG_HOME");
    if (config.empty())
        config = HomeFolder() + "/.config";
    std::ifstream dirs(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=\"";
    while (std::getline(dirs, line)) {
        if (line.compare(0, key.size(), key) != 0 || line.back() != '"')
            continue;
        std::string folder = line.substr(key.size(), line.size() - key.size() - 1);
        if (folder.compare(0, 5, "$HOME") == 0)
            folder = HomeFolder() + folder.substr(5);
        if (!folder.empty() && folder[0] == '/')
            return folder;
    }
    return HomeFolder() + "/Pictures";
}

bool IsFolder(const std::string& path)
{
    struct stat info { };
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateFolders(const std::string& path)
{
    for (std::string::size_type slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0777);
    mkdir(path.c_str(), 0777);
    return IsFolder(path);
}

} // namespace

UINT GetSystemDirectoryA(LPSTR buffer, UINT size)
{
    std::string folder = EnvironmentValue("QUELLMOOR_SYSTEM_DIR");
    if (folder.empty()) {
        folder = win32::ExecutablePath();
        folder.erase(folder.find_last_of('/') == std::string::npos ? 0 : folder.find_last_of('/'));
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return win32::ReturnText(folder, size, buffer);
}

DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer)
{
    std::string folder = EnvironmentValue("TMPDIR");
    if (folder.empty())
        folder = "/tmp";
    if (folder.back() != '/')
        folder += '/';
    return win32::ReturnText(folder, bufferLength, buffer);
}

HRESULT SHGetFolderPathA(HWND, int csidl, HANDLE, DWORD, LPSTR path)
{
    const bool create = (csidl & CSIDL_FLAG_CREATE) != 0;
    std::string folder;
    switch (csidl & ~CSIDL_FLAG_CREATE) {
    case CSIDL_PROGRAM_FILES:
        folder = QUELLMOOR_INSTALL_PREFIX;
        break;
    case CSIDL_MYPICTURES:
        folder = PicturesFolder();
        break;
    default:
        return E_INVALIDARG;
    }
    if (folder.size() >= MAX_PATH)
        return E_FAIL;
    if (!IsFolder(folder) && !(create && CreateFolders(folder)))
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    std::memcpy(path, folder.c_str(), folder.size() + 1);
    return S_OK;
}

BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create)
{
    return SUCCEEDED(SHGetFolderPathA(owner, csidl | (create ? CSIDL_FLAG_CREATE : 0), nullptr, 0, path)) ? TRUE
                                                                                                          : FALSE;
}
