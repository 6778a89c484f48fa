#include "FileBytes.h"

#include "PlatformLog.h"

#include <algorithm>

namespace QmDx {

std::string NativePath(const char* path)
{
    std::string native = path;
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

bool ReadFileBytes(const char* path, std::vector<BYTE>& bytes, QmOutsideFile::Kind kind)
{
    std::string read;
    std::string reason;
    const QmOutsideFile::Status status = QmOutsideFile::Read(NativePath(path), kind, &read, &reason);
    if (status == QmOutsideFile::Status::Refused)
        QmPlatformLog("Error: %s\n", reason.c_str());
    if (status != QmOutsideFile::Status::Read)
        return false;
    bytes.assign(read.begin(), read.end());
    return true;
}

} // namespace QmDx
