#include "platform/child_process.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/win_text.h"

#include <atomic>
#include <chrono>
#include <cwchar>
#include <expected>
#include <mutex>

namespace orvo::platform {
namespace {

std::string systemText(DWORD error)
{
    wchar_t *buffer = nullptr;
    const DWORD n
        = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, error, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::string text = n ? narrow(std::wstring_view(buffer, n)) : "error " + std::to_string(error);
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

// Quoting that CommandLineToArgvW and the C runtime read back as the same argument.
void appendQuoted(std::wstring &line, const std::wstring &arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    for (auto it = arg.begin();; ++it) {
        std::size_t backslashes = 0;
        while (it != arg.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == arg.end()) {
            line.append(backslashes * 2, L'\\');
            break;
        }
        if (*it == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
            line += L'"';
        } else {
            line.append(backslashes, L'\\');
            line += *it;
        }
    }
    line += L'"';
}

bool sameName(std::wstring_view a, std::wstring_view b)
{
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE)
        == CSTR_EQUAL;
}

// The block is a list of NUL-terminated "NAME=VALUE" entries, so a NUL inside a value would end
// its entry early and the rest would pass as variables of the caller's choosing: refused.
std::expected<std::wstring, std::string> environmentBlock(const std::vector<std::pair<std::string, std::string>> &extra)
{
    std::vector<std::pair<std::wstring, std::wstring>> added;
    for (const auto &[n, v] : extra) {
        if (n.empty() || n.find_first_of(std::string_view("=\0", 2)) != std::string::npos
            || v.find('\0') != std::string::npos)
            return std::unexpected("invalid environment variable name or value: " + n.substr(0, n.find('\0')));
        added.emplace_back(widen(n), widen(v));
    }

    std::wstring block;
    if (wchar_t *env = GetEnvironmentStringsW()) {
        for (const wchar_t *p = env; *p; p += wcslen(p) + 1) {
            std::wstring_view entry(p);
            // Entries such as "=C:=C:\dir" start with '=': the name runs to the second '='.
            const auto eq = entry.find(L'=', 1);
            const std::wstring_view name = entry.substr(0, eq);
            bool replaced = false;
            for (const auto &[n, v] : added)
                replaced = replaced || sameName(n, name);
            if (!replaced) {
                block += entry;
                block += L'\0';
            }
        }
        FreeEnvironmentStringsW(env);
    }
    for (const auto &[n, v] : added) {
        block += n;
        block += L'=';
        block += v;
        block += L'\0';
    }
    if (block.empty())
        block += L'\0';
    block += L'\0';
    return block;
}

class HandleReader final : public PipeReader {
public:
    explicit HandleReader(HANDLE h)
        : m_handle(h)
    { }
    ~HandleReader() override { CloseHandle(m_handle); }
    long read(char *buffer, std::size_t size) override
    {
        DWORD got = 0;
        const DWORD want = size > 1u << 20 ? 1u << 20 : static_cast<DWORD>(size);
        if (!ReadFile(m_handle, buffer, want, &got, nullptr))
            return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
        return static_cast<long>(got);
    }

private:
    HANDLE m_handle;
};

long long fileTimeValue(const FILETIME &t)
{
    return static_cast<long long>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

bool setKillOnClose(HANDLE job, bool on)
{
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits {};
    limits.BasicLimitInformation.LimitFlags = on ? JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE : 0;
    return SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) != 0;
}

// Ends the processes of a job that did not start within [from, until), until none is left to end
// (a member may start another while the list is read).
void terminateJobSparing(HANDLE job, TreeMark from, TreeMark until)
{
    for (int pass = 0; pass < 10; ++pass) {
        // Room for many ids; a job with more is ended over several passes.
        struct {
            JOBOBJECT_BASIC_PROCESS_ID_LIST list;
            ULONG_PTR more[1023];
        } ids {};
        ids.list.NumberOfAssignedProcesses = 1024;
        if (!QueryInformationJobObject(job, JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr)
            && GetLastError() != ERROR_MORE_DATA)
            return;
        bool ended = false;
        const ULONG count = ids.list.NumberOfProcessIdsInList;
        for (ULONG i = 0; i < count; ++i) {
            const auto pid = static_cast<DWORD>(ids.list.ProcessIdList[i]);
            HANDLE h = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
            if (!h)
                continue;
            FILETIME created {}, exited {}, kernel {}, user {};
            BOOL member = FALSE;
            // The id may have been reused since the list was read: only members of this job count.
            if (IsProcessInJob(h, job, &member) && member && GetProcessTimes(h, &created, &exited, &kernel, &user)) {
                const long long started = fileTimeValue(created);
                if (!(started >= from && started < until) && WaitForSingleObject(h, 0) == WAIT_TIMEOUT) {
                    TerminateProcess(h, 1);
                    ended = true;
                }
            }
            CloseHandle(h);
        }
        if (!ended)
            return;
    }
}

class WinChild final : public ChildProcess {
public:
    WinChild(HANDLE process, DWORD pid, HANDLE job, HANDLE in, HANDLE out, HANDLE err)
        : m_process(process)
        , m_pid(pid)
        , m_job(job)
        , m_in(in)
        , m_out(out)
        , m_err(err)
    { }
    ~WinChild() override
    {
        for (HANDLE h : {m_in, m_out, m_err, m_writeEvent})
            if (h)
                CloseHandle(h);
        // A job with kill-on-close ends its processes here, unless the tree was released.
        if (m_job)
            CloseHandle(m_job);
        CloseHandle(m_process);
    }

    // Our end of the input pipe is overlapped, so a write that the child does not take can be
    // given up at its deadline (CancelIoEx) instead of blocking the writer.
    bool write(std::string_view bytes, std::chrono::milliseconds timeout) override
    {
        using Clock = std::chrono::steady_clock;
        if (!m_in || !m_writeEvent)
            return false;
        const bool forever = timeout == std::chrono::milliseconds::max();
        const auto deadline = forever ? Clock::time_point::max() : Clock::now() + timeout;
        while (!bytes.empty()) {
            DWORD wait = INFINITE;
            if (!forever) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (left <= 0)
                    return false;
                wait = static_cast<DWORD>(left > 60'000 ? 60'000 : left);
            }
            OVERLAPPED ov {};
            ResetEvent(m_writeEvent);
            ov.hEvent = m_writeEvent;
            DWORD put = 0;
            const DWORD chunk = bytes.size() > 1u << 20 ? 1u << 20 : static_cast<DWORD>(bytes.size());
            if (!WriteFile(m_in, bytes.data(), chunk, nullptr, &ov) && GetLastError() != ERROR_IO_PENDING)
                return false;
            if (WaitForSingleObject(m_writeEvent, wait) == WAIT_TIMEOUT) {
                CancelIoEx(m_in, &ov);
                GetOverlappedResult(m_in, &ov, &put, TRUE);
                bytes.remove_prefix(put);
                if (forever || Clock::now() < deadline)
                    continue; // a long wait is done in pieces
                return false;
            }
            if (!GetOverlappedResult(m_in, &ov, &put, FALSE))
                return false;
            bytes.remove_prefix(put);
        }
        return true;
    }

    void closeInput() override
    {
        if (m_in) {
            CloseHandle(m_in);
            m_in = nullptr;
        }
    }

    std::unique_ptr<PipeReader> takeOutput() override { return take(m_out); }
    std::unique_ptr<PipeReader> takeError() override { return take(m_err); }

    std::optional<int> exitCode() override
    {
        if (WaitForSingleObject(m_process, 0) != WAIT_OBJECT_0)
            return std::nullopt;
        DWORD code = 0;
        if (!GetExitCodeProcess(m_process, &code))
            return -1;
        return static_cast<int>(code);
    }

    void kill() override
    {
        if (m_job)
            TerminateJobObject(m_job, 1);
        TerminateProcess(m_process, 1);
    }
    void terminate() override { kill(); }
    void killTreeSparing(TreeMark from, TreeMark until) override
    {
        // The child first, so that it starts nothing more.
        TerminateProcess(m_process, 1);
        if (m_job)
            terminateJobSparing(m_job, from, until);
    }
    void releaseTree() override
    {
        if (m_job)
            setKillOnClose(m_job, false);
    }
    long long processId() const override { return m_pid; }

private:
    static std::unique_ptr<PipeReader> take(HANDLE &h)
    {
        if (!h)
            return {};
        auto reader = std::make_unique<HandleReader>(h);
        h = nullptr;
        return reader;
    }

    HANDLE m_process;
    DWORD m_pid;
    HANDLE m_job; // the child's tree, or null
    HANDLE m_in, m_out, m_err;
    HANDLE m_writeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

struct Handle {
    HANDLE h = nullptr;
    ~Handle()
    {
        if (h && h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
    HANDLE release()
    {
        HANDLE r = h;
        h = nullptr;
        return r;
    }
};

// One end for the child (inheritable) and one for us (not inheritable).
bool makePipe(bool childReads, Handle &childEnd, Handle &ourEnd)
{
    SECURITY_ATTRIBUTES sa {sizeof(sa), nullptr, TRUE};
    HANDLE r = nullptr, w = nullptr;
    if (!CreatePipe(&r, &w, &sa, 0))
        return false;
    childEnd.h = childReads ? r : w;
    ourEnd.h = childReads ? w : r;
    return SetHandleInformation(ourEnd.h, HANDLE_FLAG_INHERIT, 0) != 0;
}

// The child's input: a named pipe whose server end (ours) is overlapped, since anonymous pipes
// cannot time out a write. The child gets an ordinary synchronous client handle.
bool makeInputPipe(Handle &childEnd, Handle &ourEnd)
{
    static std::atomic<unsigned long> serial {0};
    const std::wstring name = L"\\\\.\\pipe\\orvo-child-in-" + std::to_wstring(GetCurrentProcessId()) + L"-"
        + std::to_wstring(serial.fetch_add(1)) + L"-" + std::to_wstring(GetTickCount64());
    ourEnd.h
        = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
            PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 64 * 1024, 64 * 1024, 0, nullptr);
    if (ourEnd.h == INVALID_HANDLE_VALUE) {
        ourEnd.h = nullptr;
        return false;
    }
    SECURITY_ATTRIBUTES sa {sizeof(sa), nullptr, TRUE};
    childEnd.h = CreateFileW(name.c_str(), GENERIC_READ, 0, &sa, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return childEnd.h != INVALID_HANDLE_VALUE;
}

bool openNul(bool forWriting, Handle &out)
{
    SECURITY_ATTRIBUTES sa {sizeof(sa), nullptr, TRUE};
    out.h = CreateFileW(L"NUL", forWriting ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return out.h != INVALID_HANDLE_VALUE;
}

} // namespace

std::expected<std::unique_ptr<ChildProcess>, std::string> startChild(const ChildOptions &options)
{
    Handle childIn, childOut, childErr, ourIn, ourOut, ourErr;
    const bool ok = (options.input == Stdio::Pipe ? makeInputPipe(childIn, ourIn) : openNul(false, childIn))
        && (options.output == Stdio::Pipe ? makePipe(false, childOut, ourOut) : openNul(true, childOut))
        && (options.error == Stdio::Pipe ? makePipe(false, childErr, ourErr) : openNul(true, childErr));
    if (!ok)
        return std::unexpected(systemText(GetLastError()));

    // Only these three handles go to the child, so pipes of other children started at the same
    // time from other threads are never inherited by this one.
    HANDLE inherit[3] = {childIn.h, childOut.h, childErr.h};
    SIZE_T attrSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
    std::vector<unsigned char> attrBuffer(attrSize);
    auto *attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuffer.data());
    if (!InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize))
        return std::unexpected(systemText(GetLastError()));
    struct AttrGuard {
        LPPROC_THREAD_ATTRIBUTE_LIST a;
        ~AttrGuard() { DeleteProcThreadAttributeList(a); }
    } attrGuard {attrs};
    if (!UpdateProcThreadAttribute(
            attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit, sizeof(inherit), nullptr, nullptr))
        return std::unexpected(systemText(GetLastError()));

    STARTUPINFOEXW si {};
    si.StartupInfo.cb = sizeof(si);
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = childIn.h;
    si.StartupInfo.hStdOutput = childOut.h;
    si.StartupInfo.hStdError = childErr.h;
    si.lpAttributeList = attrs;

    std::wstring commandLine;
    appendQuoted(commandLine, widen(options.program));
    for (const auto &arg : options.arguments) {
        commandLine += L' ';
        appendQuoted(commandLine, widen(arg));
    }
    auto env = environmentBlock(options.environment);
    if (!env)
        return std::unexpected(env.error());

    // The tree is a job object; the child starts suspended and runs only once it is inside, so
    // nothing it starts can be outside the job.
    Handle job;
    if (options.ownTree) {
        job.h = CreateJobObjectW(nullptr, nullptr);
        if (!job.h || (options.treeEndsWithParent && !setKillOnClose(job.h, true)))
            return std::unexpected(systemText(GetLastError()));
    }

    PROCESS_INFORMATION pi {};
    DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
    if (job.h)
        flags |= CREATE_SUSPENDED;
    if (!CreateProcessW(
            nullptr, commandLine.data(), nullptr, nullptr, TRUE, flags, env->data(), nullptr, &si.StartupInfo, &pi))
        return std::unexpected(systemText(GetLastError()));
    if (job.h) {
        if (!AssignProcessToJobObject(job.h, pi.hProcess)) {
            const DWORD error = GetLastError();
            TerminateProcess(pi.hProcess, 1);
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
            return std::unexpected(systemText(error));
        }
        ResumeThread(pi.hThread);
    }
    CloseHandle(pi.hThread);

    return std::make_unique<WinChild>(
        pi.hProcess, pi.dwProcessId, job.release(), ourIn.release(), ourOut.release(), ourErr.release());
}

TreeMark treeMarkNow()
{
    // Process creation times are in the same units (100 ns since 1601).
    FILETIME now {};
    GetSystemTimeAsFileTime(&now);
    return fileTimeValue(now);
}

// By its full path: a bare name would be looked up in the program's own folder and the current
// folder before the system's.
std::string defaultPowerShellProgram()
{
    wchar_t system[MAX_PATH] {};
    const UINT n = GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring folder
        = n > 0 && n < MAX_PATH ? std::wstring(system, n) : std::wstring(L"C:\\Windows\\System32");
    return narrow(folder + L"\\WindowsPowerShell\\v1.0\\powershell.exe");
}

} // namespace orvo::platform
