#include "excpt.h"

#include <atomic>
#include <csignal>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include "dbghelp.h"

namespace {

const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> g_Filter{nullptr};
// The thread that is reporting a crash; 0 while none is.
std::atomic<pid_t> g_CrashingThread{0};

// The handler's own stack, so a stack overflow of the main thread can still be reported.
alignas(16) char g_acAlternateStack[64 * 1024];

DWORD ExceptionCodeOf(int signal)
{
    switch (signal) {
    case SIGILL:
        return EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGFPE:
        return EXCEPTION_INT_DIVIDE_BY_ZERO;
    case SIGABRT:
        return EXCEPTION_FATAL_APP_EXIT;
    default:
        return EXCEPTION_ACCESS_VIOLATION;
    }
}

void* FaultingInstruction(const siginfo_t* info, const void* context)
{
#if defined(__x86_64__)
    if (context != nullptr)
        return reinterpret_cast<void*>(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#else
    (void)context;
#endif
    return info->si_addr;
}

void DefaultCourse(int signal)
{
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // A fault repeats when the handler returns; a raised signal has to be sent again.
    raise(signal);
}

void OnFatalSignal(int signal, siginfo_t* info, void* context)
{
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    pid_t none = 0;
    if (!g_CrashingThread.compare_exchange_strong(none, self)) {
        if (none == self) {
            // The filter itself crashed: let the signal end the process.
            DefaultCourse(signal);
            return;
        }
        // Another thread is writing its report and will end the process.
        for (;;)
            pause();
    }

    EXCEPTION_RECORD record = {};
    record.ExceptionCode = ExceptionCodeOf(signal);
    record.ExceptionAddress = FaultingInstruction(info, context);
    record.Signal = signal;
    record.SignalCode = info->si_code;
    if (signal == SIGSEGV || signal == SIGBUS) {
        record.NumberParameters = 2;
        record.ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(info->si_addr);
    }
    EXCEPTION_POINTERS pointers = {&record, context};

    LPTOP_LEVEL_EXCEPTION_FILTER filter = g_Filter.load();
    LONG result = filter != nullptr ? filter(&pointers) : EXCEPTION_CONTINUE_SEARCH;
    if (result == EXCEPTION_EXECUTE_HANDLER)
        _exit(1);
    DefaultCourse(signal);
}

void InstallHandlers()
{
    stack_t alternate = {};
    alternate.ss_sp = g_acAlternateStack;
    alternate.ss_size = sizeof(g_acAlternateStack);
    sigaltstack(&alternate, nullptr);

    struct sigaction action = {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kFatalSignals)
        sigaction(signal, &action, nullptr);
}

} // namespace

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter)
{
    if (filter != nullptr) {
        GetProgramBuildId(); // read now: it is not safe to read in the handler
        InstallHandlers();
    }
    return g_Filter.exchange(filter);
}

UINT SetErrorMode(UINT mode)
{
    static std::atomic<UINT> s_Mode{0};
    return s_Mode.exchange(mode);
}
