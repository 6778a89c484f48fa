// Where the platform layers report trouble that no result code can carry (a hive
// file moved aside, ...). The messages go to standard error until the process log
// installs its hook; each message is one or more whole lines ending with "\n".
#pragma once

typedef void (*QmPlatformLogHook)(const char* message);

void QmSetPlatformLogHook(QmPlatformLogHook hook);
void QmPlatformLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for trouble a user must be able to find even when it happens before the
// process log opens (a settings file moved aside): also written to standard error.
void QmPlatformReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
