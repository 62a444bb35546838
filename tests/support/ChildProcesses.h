#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <functional>
#include <vector>

#include <climits>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnwhistle::test
{

/** Runs pieces of a test in forked processes, as a second host (or a user's
    machine with a full disk) would. Each child waits until go() lets all of
    them start together, runs its body and ends with the body's result as its
    exit code (0 for success); nothing a child does reaches the test's report
    except that code. */
class ChildProcesses
{
public:
    ChildProcesses()
    {
        if (::pipe(gate) != 0)
            gate[0] = gate[1] = -1;
    }

    ~ChildProcesses()
    {
        go();
        wait();
        if (gate[0] >= 0)
            ::close(gate[0]);
    }

    ChildProcesses(const ChildProcesses&) = delete;
    ChildProcesses& operator=(const ChildProcesses&) = delete;

    void start(const std::function<int()>& body)
    {
        const auto pid = ::fork();
        if (pid == 0)
        {
            ::close(gate[1]);
            char byte = 0;
            // Ends when the parent closes its end of the pipe.
            while (::read(gate[0], &byte, 1) > 0)
            {
            }
            ::_exit(body());
        }
        children.push_back(pid);
    }

    /** Lets every started child run. */
    void go()
    {
        if (gate[1] >= 0)
        {
            ::close(gate[1]);
            gate[1] = -1;
        }
    }

    /** Every child's exit code in start order; -1 for one that could not start,
        did not end normally, or had not ended within a bound that only a hung
        child reaches (it is killed). */
    std::vector<int> wait()
    {
        std::vector<int> codes;
        const auto deadline = juce::Time::getMillisecondCounter() + 300000;
        for (const auto pid : children)
        {
            int status = 0;
            auto ended = pid > 0 ? ::waitpid(pid, &status, WNOHANG) : -1;
            while (ended == 0 && juce::Time::getMillisecondCounter() < deadline)
            {
                juce::Thread::sleep(10);
                ended = ::waitpid(pid, &status, WNOHANG);
            }
            if (ended == 0)
            {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
            }
            codes.push_back(ended == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        }
        children.clear();
        return codes;
    }

    /** Runs body in one child under a file-size limit, as on a disk that fills.
        The signal the system sends for a write past the limit keeps its default
        action, as in most hosts: a write that reaches the limit ends the child,
        and its code is then -1. */
    static int runWithFileSizeLimit(rlim_t limitBytes, const std::function<int()>& body)
    {
        ChildProcesses child;
        child.start([limitBytes, &body] { return underFileSizeLimit(limitBytes) ? body() : 125; });
        child.go();
        return child.wait().front();
    }

    /** What the file-size limit run below met. */
    struct HeldWrite
    {
        int code = -1;        // the child's exit code, as runWithFileSizeLimit gives it
        bool reached = false; // the child came to the write and was held there
    };

    /** Like runWithFileSizeLimit, but the child is held at the moment its first
        write() into a file whose path passes isTarget enters the kernel: every
        check the child makes before that write is behind it. meanwhile then runs
        here, with the child's id, as a second writer would in that gap (it may
        write the same file, or change the child's limit), and only then does
        the child's write go on. */
    static HeldWrite runWithFileSizeLimitHeldAtWrite(rlim_t limitBytes,
                                                     const std::function<bool(const juce::String&)>& isTarget,
                                                     const std::function<void(pid_t)>& meanwhile,
                                                     const std::function<int()>& body)
    {
        HeldWrite result;
        ChildProcesses child;
        child.start(
            [limitBytes, &body]
            {
                // Stopped until the parent is watching every system call.
                if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 || ::raise(SIGSTOP) != 0)
                    return 124;
                return underFileSizeLimit(limitBytes) ? body() : 125;
            });
        child.go();
        const auto pid = child.children.front();

        int status = 0;
        if (!waitForChange(pid, status) || !WIFSTOPPED(status) ||
            ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0)
        {
            ::kill(pid, SIGKILL);
            return result;
        }

        int signalToPass = 0;
        for (;;)
        {
            if (::ptrace(PTRACE_SYSCALL, pid, nullptr, signalToPass) != 0 || !waitForChange(pid, status))
            {
                ::kill(pid, SIGKILL);
                return result;
            }
            if (!WIFSTOPPED(status))
                break; // ended without ever coming to the write

            signalToPass = 0;
            if (WSTOPSIG(status) != (SIGTRAP | 0x80))
            {
                signalToPass = WSTOPSIG(status);
                continue;
            }

            __ptrace_syscall_info info{};
            if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info) > 0 &&
                info.op == PTRACE_SYSCALL_INFO_ENTRY && info.entry.nr == SYS_write &&
                isTarget(pathOfDescriptor(pid, static_cast<int>(info.entry.args[0]))))
            {
                meanwhile(pid);
                result.reached = true;
                // The write goes on from where it was held, no longer watched.
                if (::ptrace(PTRACE_DETACH, pid, nullptr, nullptr) != 0)
                    ::kill(pid, SIGKILL);
                break;
            }
        }

        if (!result.reached)
        {
            // Already ended and collected: its code is in status.
            result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            child.children.clear();
            return result;
        }
        result.code = child.wait().front();
        return result;
    }

private:
    /** In a child: puts the file-size limit in place, its signal at its default
        action, as in most hosts. */
    static bool underFileSizeLimit(rlim_t limitBytes)
    {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{limitBytes, limitBytes};
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }

    /** Waits for the traced child to stop or end, within the same bound as wait(). */
    static bool waitForChange(pid_t pid, int& status)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 300000;
        for (;;)
        {
            const auto changed = ::waitpid(pid, &status, WNOHANG);
            if (changed == pid)
                return true;
            if (changed < 0 || juce::Time::getMillisecondCounter() > deadline)
                return false;
            juce::Thread::sleep(1);
        }
    }

    static juce::String pathOfDescriptor(pid_t pid, int fd)
    {
        char path[PATH_MAX + 1] = {};
        const auto link = "/proc/" + juce::String(pid) + "/fd/" + juce::String(fd);
        const auto length = ::readlink(link.toRawUTF8(), path, PATH_MAX);
        return length > 0 ? juce::String::fromUTF8(path, static_cast<int>(length)) : juce::String();
    }

    int gate[2] = {-1, -1};
    std::vector<pid_t> children;
};

} // namespace tarnwhistle::test
