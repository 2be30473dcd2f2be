#pragma once
// Starting and stopping child processes with pipes. Plain C++ types only, so the Windows half
// can be compile-checked without Qt. The script runner is the one place that uses this for
// PowerShell; tests use it to drive helper programs.
#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvo::platform {

enum class Stdio {
    Null, // the null device: empty input, discarded output
    Pipe, // a pipe whose other end the parent keeps
};

struct ChildOptions {
    std::string program; // UTF-8; looked up on the search path when it has no folder part
    std::vector<std::string> arguments; // UTF-8, passed as separate arguments
    // Added to the parent's own environment; an entry replaces a parent variable of the same name.
    // A name or value with a NUL character, or a name with '=', is refused: it would end the entry
    // early and let the rest of the value pass as variables of its own.
    std::vector<std::pair<std::string, std::string>> environment;
    Stdio input = Stdio::Null;
    Stdio output = Stdio::Pipe;
    Stdio error = Stdio::Pipe;
    // The child and what it starts form a tree of their own that kill() ends as a whole: its own
    // process group on Linux, a job object on Windows. Without it kill() ends the child alone (an
    // installer that must outlive us, helper programs of tests).
    bool ownTree = false;
    // With ownTree: the tree also ends when this process goes without releasing it (the job's
    // kill-on-close on Windows; Linux has no such guard for a group).
    bool treeEndsWithParent = false;
};

// A moment on the clock by which the system stamps process starts, to tell apart the processes of
// a tree by when they started (see ChildProcess::killTreeSparing).
using TreeMark = long long;
TreeMark treeMarkNow();

// The parent's reading end of a child's output pipe. It can be moved to a thread of its own and
// outlive the ChildProcess it came from.
class PipeReader {
public:
    virtual ~PipeReader() = default;
    // Blocks until some bytes arrive. Returns the count, 0 at the end of the stream, or -1 on error.
    virtual long read(char *buffer, std::size_t size) = 0;
};

class ChildProcess {
public:
    virtual ~ChildProcess() = default; // closes the parent's pipe ends; never waits for the child

    // Writes all bytes to the child's input; false when the input is closed or broken, or when
    // the child has not taken them all within the timeout (a child that stops reading must not
    // hold the writer for ever). What was written before a timeout stays written.
    virtual bool write(std::string_view bytes, std::chrono::milliseconds timeout) = 0;
    bool write(std::string_view bytes) { return write(bytes, std::chrono::milliseconds::max()); }
    virtual void closeInput() = 0;
    // Each can be taken once; empty when that stream is not a pipe.
    virtual std::unique_ptr<PipeReader> takeOutput() = 0;
    virtual std::unique_ptr<PipeReader> takeError() = 0;
    // The exit code once the child has ended, without waiting.
    virtual std::optional<int> exitCode() = 0;
    // Ends the child at once without waiting for it; with ownTree, every process of its tree too.
    // Nothing is signalled once the child has been reaped.
    virtual void kill() = 0;
    // Like kill(), but processes of the tree that started within [from, until) are left running:
    // a long-lived child (the PowerShell worker) keeps what earlier, finished work started on
    // purpose (an opened app, a code-task runner) while the work in hand is ended whole.
    virtual void killTreeSparing(TreeMark from, TreeMark until) = 0;
    // What is left of the tree may outlive this object and this process (clears the Windows job's
    // kill-on-close); kill() still ends it while the child runs.
    virtual void releaseTree() = 0;
    // Asks the child to end (a catchable signal where the system has one).
    virtual void terminate() = 0;
    virtual long long processId() const = 0;
};

// Starts a child without a console window. The error is the system's own text.
std::expected<std::unique_ptr<ChildProcess>, std::string> startChild(const ChildOptions &options);

// The PowerShell executable of this platform when no other is configured (a name to look up on
// the PATH, or a full path).
std::string defaultPowerShellProgram();

} // namespace orvo::platform
