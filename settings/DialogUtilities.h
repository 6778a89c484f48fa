// Small helpers of the settings program: a random whole number in a range, a
// new GUID as text and the system's version text.
#pragma once

#include <string>

// low + a draw of the runtime's generator modulo the range's size; for low <= high.
int RandomInRange(int low, int high);
// A new GUID as "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX"; empty when none could be made.
std::string MakeGuidString();
// The system's version text ("Debian GNU/Linux 12 (bookworm) (kernel ...)");
// false, and the text empty, when the system names none.
bool GetWindowsVersion(std::string& version);
