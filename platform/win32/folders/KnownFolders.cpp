// The known folders: system, temporary, program files and pictures, and the user's
// own folder for what the programs write.
#include <shlobj.h>

#include "PathNames.h"
#include "Module.h"
#include "OutsideFile.h"
#include "UserFolders.h"
#include "errhandlingapi.h"

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sstream>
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
// A list that is no regular file of a sensible size is passed over, said in the log.
std::string PicturesFolder()
{
    std::string config = EnvironmentValue("XDG_CONFIG_HOME");
    if (config.empty())
        config = HomeFolder() + "/.config";
    std::string text;
    QmOutsideFile::Read(config + "/user-dirs.dirs", QmOutsideFile::Kind::Data, &text);
    std::istringstream dirs(text);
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

bool CreateFolders(const std::string& path, mode_t mode = 0777)
{
    for (std::string::size_type slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), mode);
    mkdir(path.c_str(), mode);
    return IsFolder(path);
}

// A folder only this user can have put there: a real folder (no link) of the user's.
bool IsOwnFolder(const std::string& path)
{
    struct stat info { };
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid();
}

// The folder "quellmoor" under a base folder, made private when missing; empty when
// the base is not an absolute path or the folder is not the user's own.
std::string ProductFolderUnder(const std::string& base)
{
    if (base.empty() || base[0] != '/')
        return std::string();
    const std::string folder = base + "/quellmoor";
    CreateFolders(folder, 0700);
    return IsOwnFolder(folder) ? folder : std::string();
}

} // namespace

std::string QmUserStateFolder()
{
    // A relative XDG_STATE_HOME is invalid and ignored.
    std::string base = EnvironmentValue("XDG_STATE_HOME");
    if (base.empty() || base[0] != '/')
        base = HomeFolder().empty() ? std::string() : HomeFolder() + "/.local/state";
    return ProductFolderUnder(base);
}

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

// The user's own temporary folder: the runtime folder's, else the state folder.
// Never the shared /tmp, where another user could have put a file of the same name.
DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer)
{
    std::string folder = ProductFolderUnder(EnvironmentValue("XDG_RUNTIME_DIR"));
    if (folder.empty())
        folder = QmUserStateFolder();
    if (folder.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    return win32::ReturnText(folder + '/', bufferLength, buffer);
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
