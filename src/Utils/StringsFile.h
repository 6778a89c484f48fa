// Text lists: a file of the main storage split into lines, and the names of a
// list that exist on disk.
#pragma once

#include <string>
#include <vector>

namespace DXUtil {

// Reads the file through the main storage and splits it at every CR and every LF
// (a CR LF pair gives an empty line between). The lines replace the output's
// contents; a missing or empty file is logged and leaves the output as it was.
void LoadStringsFile(const std::string& name, std::vector<std::string>& lines);

} // namespace DXUtil

// The entries of a list of names: its lines (split at LF, a CR before the LF dropped)
// that are not empty and do not start with "#".
std::vector<std::string> ListEntries(const std::string& list);

// Appends, for each non-empty line of the list not starting with "#", folder + line
// when that exists, else the line when it exists. True when the output is not empty.
bool CollectExistingFiles(std::vector<std::string>& files, const std::string& folder, const std::string& list);
