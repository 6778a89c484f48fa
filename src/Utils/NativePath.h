// The system builds paths with "\"; the C runtime here wants "/". Every stdio open
// of a path that the system built goes through this.
#pragma once

#include <string>

std::string NativePath(std::string path);
