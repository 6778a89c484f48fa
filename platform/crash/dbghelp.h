// Crash dumps of our own format (a text file): the signal, the faulting address, the registers,
// the backtrace from the faulting instruction, the mapped files and the program's build id.
// Everything it writes is gathered with async-signal-safe calls, so it may run inside a
// fatal-signal handler.
#pragma once

#include "excpt.h"
#include "handleapi.h"

enum MINIDUMP_TYPE {
    MiniDumpNormal = 0x00000000,
};

struct MINIDUMP_EXCEPTION_INFORMATION {
    DWORD ThreadId;
    PEXCEPTION_POINTERS ExceptionPointers;
    BOOL ClientPointers;
};
typedef MINIDUMP_EXCEPTION_INFORMATION* PMINIDUMP_EXCEPTION_INFORMATION;

HANDLE GetCurrentProcess();
DWORD GetCurrentProcessId();
DWORD GetCurrentThreadId();

// Writes the dump into the file (a handle of CreateFileA). Without exception information the
// dump describes the calling thread where it stands. User streams and callbacks are not
// supported and must be null.
BOOL MiniDumpWriteDump(HANDLE process, DWORD processId, HANDLE file, MINIDUMP_TYPE dumpType,
                       PMINIDUMP_EXCEPTION_INFORMATION exceptionParam, const void* userStreamParam,
                       const void* callbackParam);

// The program's GNU build id as hex digits (empty when the linker gave none). Read once when
// the first filter is installed, since reading it is not safe inside a signal handler.
const char* GetProgramBuildId();

#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_WRITE 0x00000002u
#define CREATE_ALWAYS 2

// A file opened for the dump: a plain descriptor underneath, so opening, writing and closing
// it (CloseHandle) are safe inside a signal handler. Only GENERIC_WRITE with CREATE_ALWAYS is supported.
HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, void* securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
// The descriptor of a handle of CreateFileA, -1 for any other value.
int DumpFileDescriptor(HANDLE handle);
