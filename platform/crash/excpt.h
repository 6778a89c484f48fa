// Unhandled exceptions: on Linux the fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT).
// The filter runs inside the signal handler, on an alternate stack, so it must keep to
// async-signal-safe calls until it has written what it needs.
#pragma once

#include "windef.h"

#define EXCEPTION_ACCESS_VIOLATION 0xC0000005u
#define EXCEPTION_ILLEGAL_INSTRUCTION 0xC000001Du
#define EXCEPTION_INT_DIVIDE_BY_ZERO 0xC0000094u
#define EXCEPTION_FATAL_APP_EXIT 0x40000015u

#define EXCEPTION_CONTINUE_SEARCH 0
#define EXCEPTION_EXECUTE_HANDLER 1

#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOGPFAULTERRORBOX 0x0002

#define EXCEPTION_MAXIMUM_PARAMETERS 15

struct EXCEPTION_RECORD {
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    void* ExceptionAddress; // the instruction that faulted
    DWORD NumberParameters;
    // For an access violation: [0] 0 (read or write is not known), [1] the address touched.
    ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
    int Signal; // the Linux signal and its si_code
    int SignalCode;
};

struct EXCEPTION_POINTERS {
    EXCEPTION_RECORD* ExceptionRecord;
    void* ContextRecord; // the ucontext_t of the signal
};
typedef EXCEPTION_POINTERS* PEXCEPTION_POINTERS;

typedef LONG (*LPTOP_LEVEL_EXCEPTION_FILTER)(PEXCEPTION_POINTERS);

// Installs the filter for every fatal signal of the process (null uninstalls it) and returns
// the one before. When the filter returns EXCEPTION_EXECUTE_HANDLER the process ends with
// exit code 1; with EXCEPTION_CONTINUE_SEARCH the signal takes its default course (core dump).
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);

// Linux shows no error box of its own; kept so the start-up reads as it does elsewhere.
UINT SetErrorMode(UINT mode);
