// Folder listing with FindFirstFileA / FindNextFileA.
#include "fileapi.h"
#include "errhandlingapi.h"
#include "winerror.h"
#include "PathNames.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct FindState {
    std::vector<WIN32_FIND_DATAA> entries;
    std::size_t next = 0;
};

bool SameLetter(char a, char b)
{
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// "*" matches any run of characters, "?" any one character; letters match without regard to case.
bool MatchesWildcard(const char* pattern, const char* name)
{
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name != '\0') {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern != '\0' && SameLetter(*pattern, *name))) {
            ++pattern;
            ++name;
        } else if (star != nullptr) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

FILETIME ToFileTime(const timespec& time)
{
    const std::uint64_t ticks = 116444736000000000ULL + static_cast<std::uint64_t>(time.tv_sec) * 10000000ULL +
                                static_cast<std::uint64_t>(time.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

bool MakeEntry(const std::string& folder, const char* name, WIN32_FIND_DATAA* entry)
{
    if (std::strlen(name) >= MAX_PATH)
        return false;
    struct stat info { };
    if (stat((folder + name).c_str(), &info) != 0 && lstat((folder + name).c_str(), &info) != 0)
        return false;
    *entry = WIN32_FIND_DATAA{};
    entry->dwFileAttributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    entry->ftCreationTime = ToFileTime(info.st_ctim);
    entry->ftLastAccessTime = ToFileTime(info.st_atim);
    entry->ftLastWriteTime = ToFileTime(info.st_mtim);
    const auto size = static_cast<std::uint64_t>(S_ISDIR(info.st_mode) ? 0 : info.st_size);
    entry->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    entry->nFileSizeLow = static_cast<DWORD>(size);
    std::strcpy(entry->cFileName, name);
    return true;
}

} // namespace

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA findData)
{
    const std::string path = win32::ToPosixPath(pattern);
    const std::string::size_type slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string wildcard = slash == std::string::npos ? path : path.substr(slash + 1);
    if (wildcard == "*.*")
        wildcard = "*";
    if (wildcard.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }

    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto* state = new FindState;
    while (const dirent* item = readdir(dir)) {
        WIN32_FIND_DATAA entry;
        if (MatchesWildcard(wildcard.c_str(), item->d_name) && MakeEntry(folder, item->d_name, &entry))
            state->entries.push_back(entry);
    }
    closedir(dir);
    if (state->entries.empty()) {
        delete state;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::sort(state->entries.begin(), state->entries.end(), [](const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) {
        return std::strcmp(a.cFileName, b.cFileName) < 0;
    });
    *findData = state->entries[state->next++];
    return state;
}

BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA findData)
{
    if (find == nullptr || find == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto* state = static_cast<FindState*>(find);
    if (state->next >= state->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *findData = state->entries[state->next++];
    return TRUE;
}

BOOL FindClose(HANDLE find)
{
    if (find == nullptr || find == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete static_cast<FindState*>(find);
    return TRUE;
}
