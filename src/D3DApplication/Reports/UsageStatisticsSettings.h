// The registry values of the usage statistics, under "Software\Tarnwick". The client
// id and the session count are the user's own (HKEY_CURRENT_USER); DisableAnalytics
// turns the statistics off wherever it is set, in the user's or the machine's hive.
// The renderer and the screensaver file share these.
#pragma once

#include <string>
#include <utility>

// Whether DisableAnalytics exists and can be read as text, whatever it holds.
bool IsAnalyticsDisabled();
// The client id (upper-case GUID without braces) and whether it was created now;
// an empty id when none could be read or stored.
std::pair<std::string, bool> GetClientGuid();
// A new random (version 4) GUID as "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (upper-case
// hexadecimal, no braces); false when the system gave no random bytes.
bool MakeGuid(std::string& text);
// The session count, one more than the stored one (1 when that is missing or not a
// decimal number), written back.
int IncrementSessionCount();
