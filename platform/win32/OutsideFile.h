// Whole reads of files that come from outside the program's own resources: the
// settings hives, fonts, pictures, music, tuning files and playlists a user's
// machine holds. A FIFO or a device never stalls the read (the file is opened
// without blocking and must be a regular file), and an endless or oversized file
// is refused at a limit fit for its kind instead of filling memory. Missing files
// are no error: callers fall back to their defaults or the built-in resource.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace QmOutsideFile {

enum class Kind { SettingsHive, Font, Picture, Music, Tuning, Playlist, Data };

// The largest file of that kind that is read.
std::size_t LimitOf(Kind kind);

enum class Status { Read, Missing, Refused };

// Opens a regular file for reading without blocking; -1 when it is missing
// (Status::Missing) or refused (the reason names the path and the cause).
int Open(const std::string& path, Kind kind, Status* status, std::string* reason);
// The same as a stdio stream, for readers that take one; null when missing or refused.
std::FILE* OpenStream(const std::string& path, Kind kind, Status* status, std::string* reason);
// Reads the whole file into bytes; the reason says why it was refused.
Status Read(const std::string& path, Kind kind, std::string* bytes, std::string* reason);

// The same, saying a refusal in the log as "Error: <reason>", for readers that then
// go on as they do when the file is missing.
int Open(const std::string& path, Kind kind);
std::FILE* OpenStream(const std::string& path, Kind kind);
Status Read(const std::string& path, Kind kind, std::string* bytes);

} // namespace QmOutsideFile
