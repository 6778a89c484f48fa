#include "OutsideFile.h"

#include "PlatformLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QmOutsideFile {
namespace {

constexpr std::size_t kMegabyte = 1024 * 1024;

const char* NameOf(Kind kind)
{
    switch (kind) {
    case Kind::SettingsHive:
        return "settings file";
    case Kind::Font:
        return "font";
    case Kind::Picture:
        return "picture";
    case Kind::Music:
        return "music track";
    case Kind::Tuning:
        return "tuning file";
    case Kind::Playlist:
        return "playlist";
    case Kind::Data:
        break;
    }
    return "file";
}

// "the font \"path\"", as the messages name the file.
std::string Subject(const std::string& path, Kind kind)
{
    return "the " + std::string(NameOf(kind)) + " \"" + path + "\"";
}

std::string TooLarge(const std::string& path, Kind kind)
{
    return Subject(path, kind) + " is larger than " + std::to_string(LimitOf(kind) / kMegabyte) + " MB; it is not read";
}

} // namespace

std::size_t LimitOf(Kind kind)
{
    switch (kind) {
    case Kind::SettingsHive:
        return 16 * kMegabyte;
    case Kind::Font:
        return 32 * kMegabyte;
    case Kind::Picture:
        return 256 * kMegabyte;
    case Kind::Music:
        return 1024 * kMegabyte;
    // The authored tuning file is some 60 KB; a playlist of 100,000 long paths fits in 16 MB.
    case Kind::Tuning:
        return 4 * kMegabyte;
    case Kind::Playlist:
        return 16 * kMegabyte;
    case Kind::Data:
        break;
    }
    return 512 * kMegabyte;
}

int Open(const std::string& path, Kind kind, Status* status, std::string* reason)
{
    reason->clear();
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        *status = error == ENOENT ? Status::Missing : Status::Refused;
        if (*status == Status::Refused)
            *reason = Subject(path, kind) + " cannot be opened: " + std::strerror(error);
        return -1;
    }
    struct stat info { };
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *reason = Subject(path, kind) + " is not a regular file; it is not read";
    } else if (static_cast<unsigned long long>(info.st_size) > LimitOf(kind)) {
        *reason = TooLarge(path, kind);
    } else {
        // Reads of a regular file never wait anyway; later readers expect blocking reads.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        *status = Status::Read;
        return fd;
    }
    close(fd);
    *status = Status::Refused;
    return -1;
}

std::FILE* OpenStream(const std::string& path, Kind kind, Status* status, std::string* reason)
{
    const int fd = Open(path, kind, status, reason);
    std::FILE* stream = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (fd >= 0 && stream == nullptr) {
        *reason = Subject(path, kind) + " cannot be opened: " + std::strerror(errno);
        *status = Status::Refused;
        close(fd);
    }
    return stream;
}

Status Read(const std::string& path, Kind kind, std::string* bytes, std::string* reason)
{
    bytes->clear();
    Status status = Status::Refused;
    const int fd = Open(path, kind, &status, reason);
    if (fd < 0)
        return status;
    const std::size_t limit = LimitOf(kind);
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            *reason = Subject(path, kind) + " cannot be read: " + std::strerror(errno);
            break;
        }
        if (count == 0) {
            close(fd);
            return Status::Read;
        }
        // The file may grow while it is read.
        if (bytes->size() + static_cast<std::size_t>(count) > limit) {
            *reason = TooLarge(path, kind);
            break;
        }
        bytes->append(buffer, static_cast<std::size_t>(count));
    }
    close(fd);
    bytes->clear();
    return Status::Refused;
}

namespace {

void SayRefusal(Status status, const std::string& reason)
{
    if (status == Status::Refused)
        QmPlatformLog("Error: %s\n", reason.c_str());
}

} // namespace

int Open(const std::string& path, Kind kind)
{
    Status status = Status::Refused;
    std::string reason;
    const int fd = Open(path, kind, &status, &reason);
    SayRefusal(status, reason);
    return fd;
}

std::FILE* OpenStream(const std::string& path, Kind kind)
{
    Status status = Status::Refused;
    std::string reason;
    std::FILE* stream = OpenStream(path, kind, &status, &reason);
    SayRefusal(status, reason);
    return stream;
}

Status Read(const std::string& path, Kind kind, std::string* bytes)
{
    std::string reason;
    const Status status = Read(path, kind, bytes, &reason);
    SayRefusal(status, reason);
    return status;
}

} // namespace QmOutsideFile
