// The text form of a hive (not part of the interface), after REGEDIT4:
//     REGEDIT4
//
//     [HKEY_LOCAL_MACHINE\Software\Tarnwick]
//     "Language"="3: de"
//     "SessionCount"=dword:0000002a
//     "Data"=hex:01,02,ff
//     "List"=hex(7):61,00,00
// A REG_SZ is written as its exact bytes in quotes, with \\ \" \n \r \t \0 and \xHH
// escapes, so a string stored with or without its terminating NUL reads back the
// same; every other type is written in hex (dword: for a four-byte REG_DWORD).
// The writer frames every file: a "; change <id>" line under the header names the
// write, and a last line "; end" closes the file. A file so begun must end so, and no
// file may be empty, end without a line end or hold control bytes: the writer makes
// none of these, while a file cut short or hit by stray bytes does. Hand-written files
// without the frame are read as before.
#pragma once

#include "RegistryHive.h"

#include <string>

namespace win32::registry {

// False, with the line number and the reason in error, when the text is not a hive of
// that root; change gets the write's id ("" for a file without the frame).
bool ParseHive(const std::string& text, const std::string& rootName, Hive* hive, std::string* error,
               std::string* change = nullptr);
std::string FormatHive(const Hive& hive, const std::string& rootName, const std::string& change);
// The id in a file's change line, from the file's first bytes; "" when there is none.
std::string ChangeOf(const std::string& start);

} // namespace win32::registry
