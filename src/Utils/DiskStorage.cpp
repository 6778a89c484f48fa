#include "DiskStorage.h"

#include "DiskFile.h"
#include "NamePattern.h"
#include "Log.h"
#include "NativePath.h"

#include <OutsideFile.h>
#include <windows.h>

#include <sys/stat.h>

namespace Storage {

void CDiskStorage::SetRoot(const std::string& root)
{
    m_sRoot = root;
    if (m_sRoot.empty() || m_sRoot.back() != '\\')
        m_sRoot += '\\';
}

IStorageFile* CDiskStorage::Open(const std::string& name)
{
    FILE* stream = QmOutsideFile::OpenStream(NativePath(m_sRoot + name), QmOutsideFile::Kind::Data);
    return stream ? new CDiskFile(stream) : nullptr;
}

void CDiskStorage::Close(IStorageFile* file) { delete file; }

bool CDiskStorage::Find(const std::string& pattern, std::vector<std::string>* names)
{
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((m_sRoot + "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    if (names) {
        const CNamePattern matcher(pattern);
        do {
            if (matcher.Matches(entry.cFileName))
                names->push_back(entry.cFileName);
        } while (FindNextFileA(search, &entry));
    }
    FindClose(search);
    return true;
}

int64_t CDiskStorage::GetFileTime(const std::string& name)
{
    struct stat status;
    if (stat(NativePath(name).c_str(), &status) != 0)
        return 0;
    return static_cast<int64_t>(status.st_mtime);
}

} // namespace Storage
