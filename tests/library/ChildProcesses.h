#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <functional>
#include <vector>

#include <sys/resource.h>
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
        child.start(
            [limitBytes, &body]
            {
                std::signal(SIGXFSZ, SIG_DFL);
                const rlimit limit{limitBytes, limitBytes};
                return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? body() : 125;
            });
        child.go();
        return child.wait().front();
    }

private:
    int gate[2] = {-1, -1};
    std::vector<pid_t> children;
};

} // namespace tarnwhistle::test
