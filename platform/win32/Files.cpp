// Attributes, folders, deleting and renaming, full path names.
#include "fileapi.h"
#include "errhandlingapi.h"
#include "winerror.h"
#include "PathNames.h"

#include <cerrno>
#include <fcntl.h>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

DWORD ErrorFromErrno(int error)
{
    switch (error) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

// ENOENT means a missing file when the folder exists, else a missing path.
DWORD MissingError(const std::string& path)
{
    const std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return ERROR_FILE_NOT_FOUND;
    struct stat info { };
    return stat(path.substr(0, slash).c_str(), &info) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

BOOL Fail(const std::string& path)
{
    const int error = errno;
    SetLastError(error == ENOENT ? MissingError(path) : ErrorFromErrno(error));
    return FALSE;
}

bool CurrentFolder(std::string* folder)
{
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            SetLastError(ErrorFromErrno(errno));
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
    *folder = buffer.data();
    return true;
}

} // namespace

DWORD GetFileAttributesA(LPCSTR fileName)
{
    const std::string path = win32::ToPosixPath(fileName);
    struct stat info { };
    if (path.empty() || stat(path.c_str(), &info) != 0) {
        Fail(path);
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISDIR(info.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    return access(path.c_str(), W_OK) == 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES)
{
    const std::string path = win32::ToPosixPath(pathName);
    if (mkdir(path.c_str(), 0777) != 0) {
        if (errno == ENOENT) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return FALSE;
        }
        return Fail(path);
    }
    return TRUE;
}

BOOL DeleteFileA(LPCSTR fileName)
{
    const std::string path = win32::ToPosixPath(fileName);
    struct stat info { };
    if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return unlink(path.c_str()) == 0 ? TRUE : Fail(path);
}

BOOL MoveFileA(LPCSTR existingFileName, LPCSTR newFileName)
{
    const std::string from = win32::ToPosixPath(existingFileName);
    const std::string to = win32::ToPosixPath(newFileName);
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return TRUE;
    if (errno != EINVAL && errno != ENOSYS)
        return Fail(from);
    // File systems without RENAME_NOREPLACE: check first, then rename.
    struct stat info { };
    if (lstat(to.c_str(), &info) == 0) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    return std::rename(from.c_str(), to.c_str()) == 0 ? TRUE : Fail(from);
}

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer)
{
    std::string folder;
    if (!CurrentFolder(&folder))
        return 0;
    return win32::ReturnText(folder, bufferLength, buffer);
}

DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart)
{
    std::string path = win32::ToPosixPath(fileName);
    if (path.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    if (path[0] != '/') {
        std::string folder;
        if (!CurrentFolder(&folder))
            return 0;
        path = folder + "/" + path;
    }
    // Resolve "." and ".." by name, as Windows does, without touching the disk.
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (start <= path.size()) {
        std::string::size_type end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    const bool endsWithSeparator = path.back() == '/';
    std::string full;
    for (const std::string& part : parts)
        full += "/" + part;
    if (full.empty() || endsWithSeparator)
        full += "/";
    const DWORD result = win32::ReturnText(full, bufferLength, buffer);
    if (filePart != nullptr && buffer != nullptr && result < bufferLength)
        *filePart = full.back() == '/' ? nullptr : buffer + full.find_last_of('/') + 1;
    return result;
}
