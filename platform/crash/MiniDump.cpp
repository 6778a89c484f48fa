#include "dbghelp.h"

#include <csignal>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include "SignalSafeDigits.h"
#include "SignalSafeWriter.h"

namespace {

const int kMaximumFrames = 64;

char g_acBuildId[2 * 64 + 1];

int FindBuildId(dl_phdr_info* info, size_t, void*)
{
    // The first object listed is the program itself.
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_NOTE)
            continue;
        const char* note = reinterpret_cast<const char*>(info->dlpi_addr + header.p_vaddr);
        const char* end = note + header.p_memsz;
        while (note + sizeof(ElfW(Nhdr)) <= end) {
            const auto* entry = reinterpret_cast<const ElfW(Nhdr)*>(note);
            const char* name = note + sizeof(ElfW(Nhdr));
            const char* desc = name + ((entry->n_namesz + 3) & ~3u);
            if (entry->n_type == NT_GNU_BUILD_ID && entry->n_namesz == 4 && desc + entry->n_descsz <= end) {
                size_t length = entry->n_descsz < 64 ? entry->n_descsz : 64;
                for (size_t b = 0; b < length; ++b)
                    SignalSafeHex(static_cast<unsigned char>(desc[b]), &g_acBuildId[2 * b], 2);
                return 1;
            }
            note = desc + ((entry->n_descsz + 3) & ~3u);
        }
    }
    return 1;
}

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

void WriteRegisters(CSignalSafeWriter& out, const void* context)
{
#if defined(__x86_64__)
    static const struct {
        const char* name;
        int index;
    } kRegisters[] = {
        {"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP}, {"rax", REG_RAX}, {"rbx", REG_RBX}, {"rcx", REG_RCX},
        {"rdx", REG_RDX}, {"rsi", REG_RSI}, {"rdi", REG_RDI}, {"r8", REG_R8},   {"r9", REG_R9},   {"r10", REG_R10},
        {"r11", REG_R11}, {"r12", REG_R12}, {"r13", REG_R13}, {"r14", REG_R14}, {"r15", REG_R15}, {"eflags", REG_EFL},
    };
    const auto* registers = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs;
    out.Text("registers:\n");
    for (const auto& r : kRegisters)
        out.Text("  ").Text(r.name).Text(" ").Hex(static_cast<uint64_t>(registers[r.index])).Text("\n");
#else
    (void)out;
    (void)context;
#endif
}

void WriteBacktrace(CSignalSafeWriter& out, void* context)
{
    unw_context_t here;
    unw_cursor_t cursor;
    int started;
    if (context != nullptr) {
        // Unwind from the faulting instruction, not from inside the handler.
        started = unw_init_local2(&cursor, static_cast<unw_context_t*>(context), UNW_INIT_SIGNAL_FRAME);
    } else {
        unw_getcontext(&here);
        started = unw_init_local(&cursor, &here);
    }
    out.Text("backtrace:\n");
    if (started < 0)
        return;
    for (int frame = 0; frame < kMaximumFrames; ++frame) {
        unw_word_t ip = 0;
        unw_get_reg(&cursor, UNW_REG_IP, &ip);
        out.Text("  #").Decimal(frame).Text(" ").Hex(ip);
        // The function's (mangled) name from the symbol tables, when it has one.
        char name[256];
        unw_word_t offset = 0;
        if (unw_get_proc_name(&cursor, name, sizeof(name), &offset) == 0)
            out.Text(" ").Text(name).Text("+").Hex(offset);
        out.Text("\n");
        if (unw_step(&cursor) <= 0)
            break;
    }
}

void WriteMappings(CSignalSafeWriter& out)
{
    out.Text("maps:\n");
    int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0)
        return;
    out.CopyFrom(maps);
    close(maps);
}

} // namespace

const char* GetProgramBuildId()
{
    static std::once_flag s_Read;
    std::call_once(s_Read, [] { dl_iterate_phdr(FindBuildId, nullptr); });
    return g_acBuildId;
}

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

BOOL MiniDumpWriteDump(HANDLE, DWORD processId, HANDLE file, MINIDUMP_TYPE,
                       PMINIDUMP_EXCEPTION_INFORMATION exceptionParam, const void* userStreamParam,
                       const void* callbackParam)
{
    const int fd = DumpFileDescriptor(file);
    if (fd < 0 || userStreamParam != nullptr || callbackParam != nullptr)
        return FALSE;
    CSignalSafeWriter out(fd);
    out.Text("Quellmoor crash dump 1\n");
    out.Text("process: ").Decimal(processId).Text("\n");
    const EXCEPTION_POINTERS* pointers = exceptionParam != nullptr ? exceptionParam->ExceptionPointers : nullptr;
    out.Text("thread: ")
        .Decimal(exceptionParam != nullptr ? exceptionParam->ThreadId : GetCurrentThreadId())
        .Text("\n");
    // The build id is only read here once a filter was installed; reading it first here
    // would not be safe inside a handler.
    out.Text("build id: ").Text(g_acBuildId).Text("\n");
    if (pointers != nullptr && pointers->ExceptionRecord != nullptr) {
        const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
        out.Text("signal: ").Decimal(record.Signal).Text(" ").Text(SignalName(record.Signal));
        out.Text(" code ").Decimal(record.SignalCode).Text("\n");
        out.Text("exception: ").Hex(record.ExceptionCode).Text(" at ");
        out.Hex(reinterpret_cast<uint64_t>(record.ExceptionAddress)).Text("\n");
        if (record.NumberParameters >= 2)
            out.Text("address: ").Hex(record.ExceptionInformation[1]).Text("\n");
    }
    void* context = pointers != nullptr ? pointers->ContextRecord : nullptr;
    if (context != nullptr)
        WriteRegisters(out, context);
    WriteBacktrace(out, context);
    WriteMappings(out);
    out.Flush();
    return out.Good();
}
