// Where the platform layers report trouble that no result code can carry (a hive
// file moved aside, ...). The messages go to standard error until the process log
// installs its hook; each message is one or more whole lines ending with "\n".
#pragma once

typedef void (*QmPlatformLogHook)(const char* message);

void QmSetPlatformLogHook(QmPlatformLogHook hook);
void QmPlatformLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
