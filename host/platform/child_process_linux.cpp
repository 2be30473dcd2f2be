#include "platform/child_process.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace orvo::platform {
namespace {

class FdReader final : public PipeReader {
public:
    explicit FdReader(int fd)
        : m_fd(fd)
    { }
    ~FdReader() override { ::close(m_fd); }
    long read(char *buffer, std::size_t size) override
    {
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, size);
            if (n >= 0)
                return static_cast<long>(n);
            if (errno != EINTR)
                return -1;
        }
    }

private:
    int m_fd;
};

// Writing to a pipe whose reader has gone raises SIGPIPE, which would end the whole host. Block it
// for this thread while writing and swallow a pending one, so the write just reports EPIPE. The
// descriptor is non-blocking: a full pipe is waited on with poll() until the deadline.
bool writeAllNoSigpipe(int fd, std::string_view bytes, std::chrono::milliseconds timeout)
{
    using Clock = std::chrono::steady_clock;
    const bool forever = timeout == std::chrono::milliseconds::max();
    const auto deadline = forever ? Clock::time_point::max() : Clock::now() + timeout;

    sigset_t pipeSet, oldSet;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSet, &oldSet);

    bool ok = true;
    bool broken = false;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            int wait = -1;
            if (!forever) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (left <= 0) {
                    ok = false;
                    break;
                }
                wait = left > 60'000 ? 60'000 : static_cast<int>(left);
            }
            pollfd p {fd, POLLOUT, 0};
            if (::poll(&p, 1, wait) < 0 && errno != EINTR) {
                ok = false;
                break;
            }
            continue;
        }
        broken = errno == EPIPE;
        ok = false;
        break;
    }
    if (broken && !alreadyPending) {
        const timespec zero {0, 0};
        while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) { }
    }
    pthread_sigmask(SIG_SETMASK, &oldSet, nullptr);
    return ok;
}

long long clockTicks()
{
    static const long ticks = ::sysconf(_SC_CLK_TCK);
    return ticks > 0 ? ticks : 100;
}

// The process group and the start (clock ticks since boot) of a process, from /proc/PID/stat.
struct ProcStat {
    pid_t group = 0;
    long long started = 0;
};

std::optional<ProcStat> readProcStat(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0)
        return std::nullopt;
    // The name in brackets may hold spaces and brackets itself: the fields follow its last ')'.
    const std::string_view text(buffer, static_cast<std::size_t>(n));
    const auto close = text.rfind(')');
    if (close == std::string_view::npos)
        return std::nullopt;
    // Fields after the name, counted from 3 (state): 5 is the group, 22 the start time.
    std::string_view rest = text.substr(close + 1);
    ProcStat stat;
    int field = 2;
    while (!rest.empty() && field < 22) {
        while (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
        const auto end = rest.find(' ');
        const std::string_view value = rest.substr(0, end);
        ++field;
        if (field == 5)
            std::from_chars(value.data(), value.data() + value.size(), stat.group);
        else if (field == 22)
            std::from_chars(value.data(), value.data() + value.size(), stat.started);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    if (field < 22)
        return std::nullopt;
    return stat;
}

// Kills the members of a process group that are not spared, until a pass finds none left to kill
// (a member may start another while the table is read). The leader is killed before this, so no
// new member can come from it.
void killGroupMembers(pid_t group, TreeMark from, TreeMark until)
{
    std::set<pid_t> killed;
    for (int pass = 0; pass < 10; ++pass) {
        bool found = false;
        DIR *proc = ::opendir("/proc");
        if (!proc)
            return;
        while (const dirent *entry = ::readdir(proc)) {
            pid_t pid = 0;
            const std::string_view name(entry->d_name);
            if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc() || pid <= 0)
                continue;
            const auto stat = readProcStat(pid);
            if (!stat || stat->group != group || killed.contains(pid))
                continue;
            if (stat->started >= from && stat->started < until)
                continue;
            ::kill(pid, SIGKILL);
            killed.insert(pid);
            found = true;
        }
        ::closedir(proc);
        if (!found)
            return;
    }
}

bool hasNul(std::string_view text)
{
    return text.find('\0') != std::string_view::npos;
}

class LinuxChild final : public ChildProcess {
public:
    LinuxChild(pid_t pid, bool ownTree, int in, int out, int err)
        : m_pid(pid)
        , m_ownTree(ownTree)
        , m_in(in)
        , m_out(out)
        , m_err(err)
    { }

    ~LinuxChild() override
    {
        if (m_in >= 0)
            ::close(m_in);
        if (m_out >= 0)
            ::close(m_out);
        if (m_err >= 0)
            ::close(m_err);
        std::lock_guard lock(m_mutex);
        if (!m_reaped) {
            // Reap it whenever it ends so no zombie stays behind; the owner does not wait.
            const pid_t pid = m_pid;
            std::thread([pid] {
                while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
            }).detach();
        }
    }

    bool write(std::string_view bytes, std::chrono::milliseconds timeout) override
    {
        if (m_in < 0)
            return false;
        return writeAllNoSigpipe(m_in, bytes, timeout);
    }

    void closeInput() override
    {
        if (m_in >= 0) {
            ::close(m_in);
            m_in = -1;
        }
    }

    std::unique_ptr<PipeReader> takeOutput() override { return take(m_out); }
    std::unique_ptr<PipeReader> takeError() override { return take(m_err); }

    std::optional<int> exitCode() override
    {
        std::lock_guard lock(m_mutex);
        if (!m_reaped) {
            int status = 0;
            const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) {
                m_reaped = true;
                if (WIFEXITED(status))
                    m_code = WEXITSTATUS(status);
                else if (WIFSIGNALED(status))
                    m_code = 128 + WTERMSIG(status);
                else
                    m_code = -1;
            } else if (r < 0 && errno == ECHILD) {
                m_reaped = true;
                m_code = -1;
            }
        }
        if (m_reaped)
            return m_code;
        return std::nullopt;
    }

    void kill() override { signal(SIGKILL); }
    void terminate() override { signal(SIGTERM); }
    void killTreeSparing(TreeMark from, TreeMark until) override
    {
        std::lock_guard lock(m_mutex);
        if (m_reaped)
            return;
        // The leader stays a zombie until reaped, so its number still names the group.
        ::kill(m_pid, SIGKILL);
        if (m_ownTree)
            killGroupMembers(m_pid, from, until);
    }
    void releaseTree() override { }
    long long processId() const override { return m_pid; }

private:
    void signal(int sig)
    {
        std::lock_guard lock(m_mutex);
        // Never signal a reaped pid: the number may already belong to another process. Until it is
        // reaped the child's number also names its group, whatever is left of it.
        if (!m_reaped) {
            if (m_ownTree)
                ::killpg(m_pid, sig);
            else
                ::kill(m_pid, sig);
        }
    }

    static std::unique_ptr<PipeReader> take(int &fd)
    {
        if (fd < 0)
            return {};
        auto reader = std::make_unique<FdReader>(fd);
        fd = -1;
        return reader;
    }

    std::mutex m_mutex;
    pid_t m_pid;
    bool m_ownTree;
    int m_in, m_out, m_err;
    bool m_reaped = false;
    int m_code = -1;
};

struct Pipe {
    int fds[2] = {-1, -1};
    ~Pipe()
    {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
    int release(int i)
    {
        const int fd = fds[i];
        fds[i] = -1;
        return fd;
    }
};

std::string systemText(int error)
{
    return std::strerror(error);
}

} // namespace

std::expected<std::unique_ptr<ChildProcess>, std::string> startChild(const ChildOptions &options)
{
    for (const auto &[n, v] : options.environment) {
        if (n.empty() || n.find('=') != std::string::npos || hasNul(n) || hasNul(v))
            return std::unexpected("invalid environment variable name or value: " + n.substr(0, n.find('\0')));
    }
    // All our pipe ends are close-on-exec, so a child started at the same time from another thread
    // never inherits them (which would keep another child's pipes open).
    Pipe in, out, err;
    if ((options.input == Stdio::Pipe && ::pipe2(in.fds, O_CLOEXEC) != 0)
        || (options.output == Stdio::Pipe && ::pipe2(out.fds, O_CLOEXEC) != 0)
        || (options.error == Stdio::Pipe && ::pipe2(err.fds, O_CLOEXEC) != 0))
        return std::unexpected(systemText(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    auto wire = [&](Stdio mode, Pipe &pipe, int childEnd, int target, int nullFlags) {
        if (mode == Stdio::Pipe)
            posix_spawn_file_actions_adddup2(&actions, pipe.fds[childEnd], target);
        else
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null", nullFlags, 0);
    };
    wire(options.input, in, 0, STDIN_FILENO, O_RDONLY);
    wire(options.output, out, 1, STDOUT_FILENO, O_WRONLY);
    wire(options.error, err, 1, STDERR_FILENO, O_WRONLY);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with default signal handling and an empty mask, whatever this thread has.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.ownTree) {
        // A group of its own (numbered by the child): whatever the child starts stays in it unless
        // it leaves on purpose, so the whole tree can be ended at once.
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);

    std::vector<std::string> args;
    args.reserve(options.arguments.size() + 1);
    args.push_back(options.program);
    args.insert(args.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env;
    for (char **e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        const auto eq = entry.find('=');
        const std::string_view name = entry.substr(0, eq);
        bool replaced = false;
        for (const auto &[n, v] : options.environment)
            replaced = replaced || n == name;
        if (!replaced)
            env.emplace_back(entry);
    }
    for (const auto &[n, v] : options.environment) {
        std::string entry = n;
        entry += '=';
        entry += v;
        env.push_back(std::move(entry));
    }
    std::vector<char *> envp;
    envp.reserve(env.size() + 1);
    for (auto &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const bool search = options.program.find('/') == std::string::npos;
    const int rc = search ? ::posix_spawnp(&pid, options.program.c_str(), &actions, &attr, argv.data(), envp.data())
                          : ::posix_spawn(&pid, options.program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return std::unexpected(systemText(rc));

    // Our end of the input is non-blocking so that a write can give up at its deadline.
    if (in.fds[1] >= 0)
        ::fcntl(in.fds[1], F_SETFL, ::fcntl(in.fds[1], F_GETFL) | O_NONBLOCK);
    return std::make_unique<LinuxChild>(pid, options.ownTree, in.release(1), out.release(0), err.release(0));
}

TreeMark treeMarkNow()
{
    // Process starts are stamped in clock ticks since boot, suspend included.
    timespec now {};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<long long>(now.tv_sec) * clockTicks() + now.tv_nsec / (1'000'000'000 / clockTicks());
}

std::string defaultPowerShellProgram()
{
    // PowerShell 7 as scripts/setup.sh installs it, beside the build (build/tools/pwsh next to
    // build/host/orvo-agent): a program started from the build has its PC tools however it was
    // started (run.sh, a menu entry, at login). Otherwise the one on the PATH.
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const auto beside = self.parent_path().parent_path() / "tools" / "pwsh" / "pwsh";
        if (::access(beside.c_str(), X_OK) == 0)
            return beside.string();
    }
    return "pwsh";
}

} // namespace orvo::platform
