#include "StringsFile.h"

#include "Log.h"
#include "MainStorage.h"

#include <windows.h>

#include <utility>

namespace DXUtil {

void LoadStringsFile(const std::string& name, std::vector<std::string>& lines)
{
    Storage::CMainStorage* storage = Storage::CMainStorage::GetInstance();
    Storage::IStorageFile* file = storage->Open(name);
    if (!file || file->GetSize() == 0) {
        if (file)
            storage->Close(file);
        LogPrintf(&MainLog, "Error: Failed to open strings file name \"%s\".\n", name.c_str());
        return;
    }
    std::string text(file->GetSize(), '\0');
    file->Read(text.data(), static_cast<uint32_t>(text.size()));
    storage->Close(file);

    lines.clear();
    size_t start = 0;
    for (size_t end; (end = text.find_first_of("\r\n", start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
}

} // namespace DXUtil

std::vector<std::string> ListEntries(const std::string& list)
{
    std::vector<std::string> entries;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find('\n', start);
        if (end == std::string::npos)
            end = list.size();
        // A list saved with CR LF line ends: the CR belongs to the line break, not the name.
        const size_t lineEnd = end > start && list[end - 1] == '\r' ? end - 1 : end;
        std::string line = list.substr(start, lineEnd - start);
        start = end + 1;
        if (!line.empty() && line[0] != '#')
            entries.push_back(std::move(line));
    }
    return entries;
}

bool CollectExistingFiles(std::vector<std::string>& files, const std::string& folder, const std::string& list)
{
    for (const std::string& line : ListEntries(list)) {
        if (GetFileAttributesA((folder + line).c_str()) != INVALID_FILE_ATTRIBUTES)
            files.push_back(folder + line);
        else if (GetFileAttributesA(line.c_str()) != INVALID_FILE_ATTRIBUTES)
            files.push_back(line);
    }
    return !files.empty();
}
