#include "PlatCrash.h"

#include "PlatThreads.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

extern char** environ;

// Weak: a program without a report stage still links.
extern void RunCrashReportStage(int32_t dumpResult) __attribute__((weak));

namespace plat {

namespace {

constexpr const char* kStageVariable = "TALVOR_CRASH_STAGE";
constexpr int kSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP };
constexpr size_t kAltStackSize = 64 * 1024;
constexpr size_t kStackDumpLimit = 64 * 1024;

// Crash values in fixed storage.
struct CrashValueSlot {
    char name[32];
    char value[4096];
};
constexpr int kCrashValueSlots = 32;
CrashValueSlot gValues[kCrashValueSlots];
std::atomic_flag gValuesLock = ATOMIC_FLAG_INIT;

std::atomic<bool> gInstalled { false };
std::atomic<long> gCrashingThread { 0 };
// Set in a report stage: it never installs the handler nor starts a stage of
// its own, so a stage that fails cannot start copies of itself for ever.
bool gInReportStage = false;
char gProgramPath[4096];
// Where the program's arguments and environment begin: stack dumps stop
// there, since the command line carries the login fields.
uintptr_t gArgumentsStart = 0;
// The top of the calling thread's own stack (0 when not known), so that the
// stack copy never runs on into whatever memory lies above it.
thread_local uintptr_t tStackTop __attribute__((tls_model("initial-exec"))) = 0;

void LockValues()
{
    while (gValuesLock.test_and_set(std::memory_order_acquire)) {
    }
}

void UnlockValues()
{
    gValuesLock.clear(std::memory_order_release);
}

// Async-signal-safe output helpers.

bool WriteAll(int fd, const void* data, size_t length, int32_t* error)
{
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t put = write(fd, bytes, length);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (error && *error == 0)
                *error = put < 0 ? errno : ENOSPC;
            return false;
        }
        bytes += put;
        length -= size_t(put);
    }
    return true;
}

void WriteText(int fd, const char* text, int32_t* error)
{
    WriteAll(fd, text, strlen(text), error);
}

void WriteHex(int fd, uint64_t value, int32_t* error)
{
    char digits[19] = "0x";
    for (int i = 0; i < 16; ++i)
        digits[2 + i] = "0123456789abcdef"[(value >> (60 - 4 * i)) & 15];
    WriteAll(fd, digits, 18, error);
}

void WriteDecimal(int fd, int64_t value, int32_t* error)
{
    char digits[24];
    int position = sizeof digits;
    bool negative = value < 0;
    uint64_t magnitude = negative ? uint64_t(-(value + 1)) + 1 : uint64_t(value);
    do {
        digits[--position] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (negative)
        digits[--position] = '-';
    WriteAll(fd, digits + position, sizeof digits - size_t(position), error);
}

long ThreadId()
{
    return long(syscall(SYS_gettid));
}

// Reads /proc/self/stat's arg_start (field 48) at install time.
uintptr_t ReadArgumentsStart()
{
    int fd = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[4096];
    ssize_t length = read(fd, text, sizeof text - 1);
    close(fd);
    if (length <= 0)
        return 0;
    text[length] = 0;
    // Fields after the command name, which is in parentheses and may hold blanks.
    const char* cursor = strrchr(text, ')');
    if (!cursor)
        return 0;
    int field = 2;
    while (*cursor && field < 48) {
        if (*cursor == ' ')
            ++field;
        ++cursor;
    }
    return uintptr_t(strtoull(cursor, nullptr, 10));
}

struct Registers {
    const char* names[24];
    uint64_t values[24];
    int count { 0 };
    uint64_t stackPointer { 0 };
};

Registers ReadRegisters(const void* signalContext)
{
    Registers registers;
    if (!signalContext)
        return registers;
    const auto* context = static_cast<const ucontext_t*>(signalContext);
#if defined(__x86_64__)
    static const struct {
        const char* name;
        int index;
    } kRegisters[] = {
        { "rip", REG_RIP }, { "rsp", REG_RSP }, { "rbp", REG_RBP }, { "rax", REG_RAX },
        { "rbx", REG_RBX }, { "rcx", REG_RCX }, { "rdx", REG_RDX }, { "rsi", REG_RSI },
        { "rdi", REG_RDI }, { "r8", REG_R8 },   { "r9", REG_R9 },   { "r10", REG_R10 },
        { "r11", REG_R11 }, { "r12", REG_R12 }, { "r13", REG_R13 }, { "r14", REG_R14 },
        { "r15", REG_R15 }, { "eflags", REG_EFL }, { "err", REG_ERR }, { "trapno", REG_TRAPNO },
    };
    for (const auto& entry : kRegisters) {
        registers.names[registers.count] = entry.name;
        registers.values[registers.count++] = uint64_t(context->uc_mcontext.gregs[entry.index]);
    }
    registers.stackPointer = uint64_t(context->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    registers.names[registers.count] = "pc";
    registers.values[registers.count++] = context->uc_mcontext.pc;
    registers.names[registers.count] = "sp";
    registers.values[registers.count++] = context->uc_mcontext.sp;
    registers.names[registers.count] = "lr";
    registers.values[registers.count++] = context->uc_mcontext.regs[30];
    registers.names[registers.count] = "fp";
    registers.values[registers.count++] = context->uc_mcontext.regs[29];
    registers.stackPointer = context->uc_mcontext.sp;
#endif
    return registers;
}

uint64_t ParseHex(const char*& text)
{
    uint64_t value = 0;
    for (;; ++text) {
        char c = *text;
        if (c >= '0' && c <= '9')
            value = value * 16 + uint64_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + uint64_t(c - 'a' + 10);
        else
            return value;
    }
}

// The end of the mapping that holds the address, from /proc/self/maps; 0
// when none does. For threads whose stack top is not known.
uint64_t MappingEnd(uint64_t address)
{
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    // Only the start of each line ("low-high ...") is kept.
    char chunk[4096];
    char line[64];
    size_t length = 0;
    uint64_t end = 0;
    ssize_t got;
    while (end == 0 && (got = read(fd, chunk, sizeof chunk)) > 0) {
        for (ssize_t i = 0; i < got && end == 0; ++i) {
            if (chunk[i] != '\n') {
                if (length < sizeof line - 1)
                    line[length++] = chunk[i];
                continue;
            }
            line[length] = 0;
            length = 0;
            const char* cursor = line;
            uint64_t low = ParseHex(cursor);
            if (*cursor++ != '-')
                continue;
            uint64_t high = ParseHex(cursor);
            if (address >= low && address < high)
                end = high;
        }
    }
    close(fd);
    return end;
}

// Copies the stack from the stack pointer up to the top of the thread's own
// stack, stopping at unreadable memory (write reports EFAULT instead of
// faulting) and below the arguments.
void WriteStack(int fd, uint64_t stackPointer, int32_t* error)
{
    uint64_t end = stackPointer + kStackDumpLimit;
    if (gArgumentsStart > stackPointer && gArgumentsStart < end)
        end = gArgumentsStart;
    uint64_t stackTop = tStackTop > stackPointer ? tStackTop : MappingEnd(stackPointer);
    if (stackTop > stackPointer && stackTop < end)
        end = stackTop;
    WriteText(fd, "stack ", error);
    WriteHex(fd, stackPointer, error);
    WriteText(fd, "\n", error);
    for (uint64_t at = stackPointer; at < end;) {
        uint64_t pageEnd = (at | 4095) + 1;
        size_t length = size_t((pageEnd < end ? pageEnd : end) - at);
        // The raw call: a sanitizer's checked write would take the redzones
        // of live frames for an overrun and end the report.
        ssize_t put = ssize_t(syscall(SYS_write, fd, reinterpret_cast<const void*>(at), length));
        if (put <= 0)
            break;   // the end of the mapped stack
        at += uint64_t(put);
    }
}

void CopyFile(int fd, const char* path, int32_t* error)
{
    int source = open(path, O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return;
    char buffer[4096];
    ssize_t got;
    while ((got = read(source, buffer, sizeof buffer)) > 0)
        if (!WriteAll(fd, buffer, size_t(got), error))
            break;
    close(source);
}

// The report stage.

// Values are sent as: name length, name, value length, value (lengths as
// 4 bytes); a name length of 0 ends them. The dump result comes first.
void SendValues(int fd, int32_t dumpResult)
{
    WriteAll(fd, &dumpResult, sizeof dumpResult, nullptr);
    for (const CrashValueSlot& slot : gValues) {
        if (!slot.name[0])
            continue;
        uint32_t nameLength = uint32_t(strlen(slot.name));
        uint32_t valueLength = uint32_t(strlen(slot.value));
        WriteAll(fd, &nameLength, 4, nullptr);
        WriteAll(fd, slot.name, nameLength, nullptr);
        WriteAll(fd, &valueLength, 4, nullptr);
        WriteAll(fd, slot.value, valueLength, nullptr);
    }
    uint32_t end = 0;
    WriteAll(fd, &end, 4, nullptr);
}

bool ReadAll(int fd, void* data, size_t length)
{
    char* bytes = static_cast<char*>(data);
    while (length > 0) {
        ssize_t got = read(fd, bytes, length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        length -= size_t(got);
    }
    return true;
}

bool ReceiveValues(int fd, int32_t& dumpResult)
{
    if (!ReadAll(fd, &dumpResult, sizeof dumpResult))
        return false;
    for (int slot = 0; slot < kCrashValueSlots; ++slot) {
        uint32_t nameLength = 0, valueLength = 0;
        if (!ReadAll(fd, &nameLength, 4))
            return false;
        if (nameLength == 0)
            return true;
        CrashValueSlot& target = gValues[slot];
        if (nameLength >= sizeof target.name || !ReadAll(fd, target.name, nameLength) ||
            !ReadAll(fd, &valueLength, 4) || valueLength >= sizeof target.value ||
            !ReadAll(fd, target.value, valueLength))
            return false;
        target.name[nameLength] = 0;
        target.value[valueLength] = 0;
    }
    return true;
}

// Without a report stage (or when it cannot start): the text on standard error.
void PrintErrorText()
{
    for (const CrashValueSlot& slot : gValues)
        if (strcmp(slot.name, "ErrorText") == 0) {
            WriteText(2, "Bug report: ", nullptr);
            WriteText(2, slot.value, nullptr);
            WriteText(2, "\n", nullptr);
        }
}

// Starts the program file again as the report stage and waits for it.
// Async-signal-safe: no allocation, _Fork and execve only.
void StartReportStage(int32_t dumpResult)
{
    int channel[2];
    if (gProgramPath[0] == 0 || pipe2(channel, O_CLOEXEC) != 0) {
        PrintErrorText();
        return;
    }
    // The stage's environment: ours plus the variable naming the channel.
    static char variable[64];
    static char* environment[1024];
    size_t count = 0;
    for (char** entry = environ; entry && *entry && count < 1022; ++entry)
        if (strncmp(*entry, kStageVariable, strlen(kStageVariable)) != 0)
            environment[count++] = *entry;
    char digits[16];
    int position = sizeof digits;
    digits[--position] = 0;
    int readEnd = channel[0];
    do {
        digits[--position] = char('0' + readEnd % 10);
        readEnd /= 10;
    } while (readEnd);
    strcpy(variable, kStageVariable);
    strcat(variable, "=");
    strcat(variable, digits + position);
    environment[count++] = variable;
    environment[count] = nullptr;

    pid_t child = _Fork();
    if (child == 0) {
        // The handler blocks every signal; the stage must not inherit that,
        // or nothing could interrupt or end it short of SIGKILL.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        fcntl(channel[0], F_SETFD, 0);   // the read end stays open in the stage
        char* arguments[] = { gProgramPath, nullptr };
        execve(gProgramPath, arguments, environment);
        _exit(127);
    }
    close(channel[0]);
    if (child < 0) {
        close(channel[1]);
        PrintErrorText();
        return;
    }
    SendValues(channel[1], dumpResult);
    close(channel[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        PrintErrorText();   // the program file could not be started again
}

void CrashHandler(int signal, siginfo_t* info, void* context)
{
    long self = ThreadId();
    long expected = 0;
    if (!gCrashingThread.compare_exchange_strong(expected, self)) {
        if (expected == self)
            _exit(1);   // failed again inside the handler
        for (;;)
            pause();    // another thread is reporting; it ends the process
    }
    // The stack copy may hold anything the program had in hand (a password
    // being typed): readable by the user alone, an older dump included.
    // Written aside and renamed over the older dump: a kill while it is
    // being written leaves that one, not a torn file under the dump's name.
    static constexpr char kAside[] = "TalvorCrash.dmp.tmp";
    unlink(kAside);
    int fd = open(kAside, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        _exit(1);
    fchmod(fd, 0600);
    int32_t dumpResult = WriteCrashDump(fd, signal, info, context);
    close(fd);
    if (rename(kAside, kCrashDumpFileName) != 0) {
        unlink(kAside);
        _exit(1);   // no dump to report, as when it cannot be opened
    }
    StartReportStage(dumpResult);
    _exit(1);
}

void OnTerminate()
{
    // An exception nobody caught: its text becomes the error text.
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            if (CrashValue("ErrorText").empty())
                SetCrashValue("ErrorText", error.what());
        } catch (...) {
        }
    }
    abort();
}

struct AltStack {
    void* memory { nullptr };
    ~AltStack()
    {
        if (!memory)
            return;
        stack_t none {};
        none.ss_flags = SS_DISABLE;
        sigaltstack(&none, nullptr);
        munmap(memory, kAltStackSize);
    }
};

// When this process is a report stage: run it before anything else of the
// program starts, then end.
__attribute__((constructor(101))) void RunStageWhenAsked()
{
    const char* channel = getenv(kStageVariable);
    if (!channel)
        return;
    gInReportStage = true;
    int fd = atoi(channel);
    unsetenv(kStageVariable);
    int32_t dumpResult = 0;
    bool received = ReceiveValues(fd, dumpResult);
    close(fd);
    if (received && RunCrashReportStage)
        RunCrashReportStage(dumpResult);
    else
        PrintErrorText();
    _exit(0);
}

} // namespace

void InstallCrashHandler()
{
    if (gInReportStage)
        return;
    PrepareThreadForCrashes();
    if (gInstalled.exchange(true))
        return;
    ssize_t length = readlink("/proc/self/exe", gProgramPath, sizeof gProgramPath - 1);
    gProgramPath[length > 0 ? length : 0] = 0;
    gArgumentsStart = ReadArgumentsStart();
    // The first backtrace loads the unwinder; later ones in the handler do not allocate.
    void* frames[4];
    backtrace(frames, 4);

    struct sigaction action {};
    action.sa_sigaction = CrashHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigfillset(&action.sa_mask);
    for (int signal : kSignals)
        sigaction(signal, &action, nullptr);
    std::set_terminate(OnTerminate);
}

bool IsCrashHandlerInstalled()
{
    return gInstalled.load();
}

void PrepareThreadForCrashes()
{
    thread_local AltStack stack;
    if (stack.memory)
        return;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void* low = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attributes, &low, &size) == 0)
            tStackTop = uintptr_t(low) + size;
        pthread_attr_destroy(&attributes);
    }
    void* memory = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    stack_t alternate {};
    alternate.ss_sp = memory;
    alternate.ss_size = kAltStackSize;
    if (sigaltstack(&alternate, nullptr) != 0) {
        munmap(memory, kAltStackSize);
        return;
    }
    stack.memory = memory;
}

void RaiseBreakpoint()
{
    if (!gInReportStage)
        raise(SIGTRAP);
}

void RunReportStageNow(int32_t dumpResult)
{
    if (gInReportStage) {
        PrintErrorText();
        return;
    }
    if (gProgramPath[0] == 0) {
        ssize_t length = readlink("/proc/self/exe", gProgramPath, sizeof gProgramPath - 1);
        gProgramPath[length > 0 ? length : 0] = 0;
    }
    StartReportStage(dumpResult);
}

void SetCrashValue(const char* name, const char* value)
{
    if (!name || !*name || strlen(name) >= sizeof gValues[0].name)
        return;
    LockValues();
    CrashValueSlot* target = nullptr;
    for (CrashValueSlot& slot : gValues)
        if (strcmp(slot.name, name) == 0)
            target = &slot;
    if (!value || !*value) {
        if (target)
            target->name[0] = 0;
    } else {
        for (CrashValueSlot& slot : gValues)
            if (!target && !slot.name[0])
                target = &slot;
        if (target) {
            // The value first, so a handler reading meanwhile sees no stranger's value.
            snprintf(target->value, sizeof target->value, "%s", value);
            snprintf(target->name, sizeof target->name, "%s", name);
        }
    }
    UnlockValues();
}

std::string CrashValue(const char* name)
{
    std::string result;
    LockValues();
    for (const CrashValueSlot& slot : gValues)
        if (name && slot.name[0] && strcmp(slot.name, name) == 0)
            result = slot.value;
    UnlockValues();
    return result;
}

int32_t WriteCrashDump(int fd, int signal, const void* signalInfo, const void* signalContext)
{
    int32_t error = 0;
    const auto* info = static_cast<const siginfo_t*>(signalInfo);
    WriteText(fd, "TalvorCrash 1\nsignal ", &error);
    WriteDecimal(fd, signal, &error);
    WriteText(fd, " code ", &error);
    WriteDecimal(fd, info ? info->si_code : 0, &error);
    WriteText(fd, " address ", &error);
    WriteHex(fd, info ? uint64_t(uintptr_t(info->si_addr)) : 0, &error);
    WriteText(fd, "\nthread ", &error);
    WriteDecimal(fd, ThreadId(), &error);
    WriteText(fd, "\nregisters\n", &error);
    Registers registers = ReadRegisters(signalContext);
    for (int i = 0; i < registers.count; ++i) {
        WriteText(fd, registers.names[i], &error);
        WriteText(fd, " ", &error);
        WriteHex(fd, registers.values[i], &error);
        WriteText(fd, "\n", &error);
    }
    WriteText(fd, "backtrace\n", &error);
    void* frames[64];
    int frameCount = backtrace(frames, 64);
    for (int i = 0; i < frameCount; ++i) {
        WriteHex(fd, uint64_t(uintptr_t(frames[i])), &error);
        WriteText(fd, "\n", &error);
    }
    WriteText(fd, "maps\n", &error);
    CopyFile(fd, "/proc/self/maps", &error);
    if (registers.stackPointer)
        WriteStack(fd, registers.stackPointer, &error);
    return error;
}

} // namespace plat
