// Starting the maker's manager program in its configuration mode: the file
// "Tarnwick Saverdeck.scr" in the system folder, with the switch "/c". The path is
// passed whole as the program, never split by a shell or looked up on a search path.
#pragma once

#include <string>

// The manager program's full path.
std::string GetManagerPath();
// Starts it with "/c" and does not wait; false (with the message shown) when it
// cannot be started.
bool StartManager(const std::string& path);
