// POSIX stand-in backend: starting a child with a chosen standard input, and
// waiting for it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string_view>

#include "platform/backend.h"
#include "platform/environment.h"
#include "platform/posix/fd.h"
#include "platform/posix/system_error.h"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace velmora::platform::backend {

namespace {

using posix::Fd;

// The child's end of its standard input, and the feeding end where there is
// a pipe.
struct ChildInput {
    Fd child;
    Fd feed;
};

Result<ChildInput> makeInput(bool piped) {
    ChildInput input;
    if (piped) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return posix::systemError(errno);
        }
        input.child.reset(fds[0]);
        input.feed.reset(fds[1]);
        return input;
    }
    input.child.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!input.child.valid()) {
        return posix::pathError("open", "/dev/null", errno);
    }
    return input;
}

// Writing into a pipe whose reader has gone must fail with EPIPE rather than
// kill this process; and a SIGCHLD ignored by whoever started this process
// would let the system reap the child unseen, so that the wait fails.
void prepareSignals() {
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGCHLD, SIG_DFL);
}

std::uint32_t statusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) {
        return static_cast<std::uint32_t>(WEXITSTATUS(waitStatus));
    }
    // The shells' convention for a child ended by a signal.
    return 128U + static_cast<std::uint32_t>(WTERMSIG(waitStatus));
}

// This process's environment without `withheld`, names compared exactly;
// the entries stay where they are, the list only points at them.
std::vector<char*> childEnvironment(const std::vector<std::string>& withheld) {
    std::vector<std::string_view> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        entries.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (std::string_view kept : withoutVariables(entries, withheld, std::equal_to<>())) {
        envp.push_back(const_cast<char*>(kept.data()));
    }
    envp.push_back(nullptr);
    return envp;
}

// What the forked child turns into, prepared before the fork: between fork
// and exec the child may only make async-signal-safe calls.
struct ChildImage {
    const char* path;
    char** argv;
    char** envp;
    int input;
    bool boundToParent;
};

// In the forked child, up to its exec: 0, or the errno of the step that
// failed.
int prepareChild(const ChildImage& image, pid_t parent) {
    if (image.boundToParent) {
        // The death signal comes when the thread that forked ends; the
        // parent forks and waits on the same thread. A parent that ended
        // before the signal was asked for is caught by its pid.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
            return errno;
        }
        if (::getppid() != parent) {
            ::_exit(128 + SIGKILL);
        }
    }
    // dup2 onto itself would keep the close-on-exec flag.
    int moved = image.input == STDIN_FILENO ? ::fcntl(STDIN_FILENO, F_SETFD, 0)
                                            : ::dup2(image.input, STDIN_FILENO);
    if (moved < 0) {
        return errno;
    }
    // Dispositions this process may have changed, or inherited changed,
    // that the child must start with at their defaults.
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGCHLD, SIG_DFL);
    return 0;
}

// In the forked child: never returns. The reason of a failure reaches the
// parent through `report`, which the exec closes on success.
[[noreturn]] void becomeChild(const ChildImage& image, pid_t parent, int report) {
    int failure = prepareChild(image, parent);
    if (failure == 0) {
        ::execve(image.path, image.argv, image.envp);
        failure = errno;
    }
    while (::write(report, &failure, sizeof failure) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// The errno of a child that failed before its exec, or 0 once the exec has
// closed the report pipe.
int readChildFailure(int report) {
    int failure = 0;
    ssize_t n = 0;
    do {
        n = ::read(report, &failure, sizeof failure);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof failure) ? failure : 0;
}

// Fork and exec rather than posix_spawn: a bound child must ask for its
// death signal itself, after the fork and before the exec.
Result<pid_t> spawn(const ChildImage& image) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return posix::systemError(errno);
    }
    Fd reading(fds[0]);
    Fd reporting(fds[1]);
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) {
        return posix::pathError("fork/exec", image.path, errno);
    }
    if (pid == 0) {
        becomeChild(image, parent, reporting.get());
    }
    reporting.reset();
    if (int failure = readChildFailure(reading.get()); failure != 0) {
        int ignored = 0;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
        return posix::pathError("fork/exec", image.path, failure);
    }
    return pid;
}

}  // namespace

Result<StartedChild> startChild(const std::string& path, const std::string& argv0,
                                const std::vector<std::string>& args, bool pipedInput,
                                const std::vector<std::string>& withheldVariables,
                                ChildLifetime lifetime) {
    prepareSignals();
    Result<ChildInput> input = makeInput(pipedInput);
    if (!input) {
        return input.error();
    }

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(argv0.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    std::vector<char*> envp = childEnvironment(withheldVariables);

    Result<pid_t> pid = spawn(ChildImage{path.c_str(), argv.data(), envp.data(), input->child.get(),
                                         lifetime == ChildLifetime::boundToParent});
    if (!pid) {
        return pid.error();
    }
    // Only the child holds the reading end from here: the pipe then breaks
    // when the child ends, and a feeding that the child does not read stops.
    return StartedChild{*pid, pipedInput ? input->feed.release() : kNoHandle, kNoHandle};
}

// The system ends a bound child by itself; there is no handle to give up.
void closeBinding(NativeHandle /*binding*/) {}

Status writeInput(NativeHandle input, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(static_cast<int>(input), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // A child that stops reading is its own business.
            return errno == EPIPE ? Status() : posix::pathError("write", "|1", errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

void closeInput(NativeHandle input) {
    Fd closing(static_cast<int>(input));
}

Result<std::uint32_t> waitForExit(NativeHandle process) {
    int waitStatus = 0;
    for (;;) {
        if (::waitpid(static_cast<pid_t>(process), &waitStatus, 0) >= 0) {
            return statusOf(waitStatus);
        }
        if (errno != EINTR) {
            return posix::systemError(errno);
        }
    }
}

namespace {

// Whether the child behind `pidfd` ended within `limit`; a signal that
// interrupts the wait only shortens what is left of it.
Result<bool> endsWithin(int pidfd, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd watched{pidfd, POLLIN, 0};
        int ready = ::poll(&watched, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready >= 0) {
            return ready > 0;
        }
        if (errno != EINTR) {
            return posix::systemError(errno);
        }
    }
}

}  // namespace

// A process descriptor becomes readable when its process ends, without
// reaping it, so the wait that reaps it follows at once.
Result<std::optional<std::uint32_t>> waitForExitWithin(NativeHandle process,
                                                       std::chrono::milliseconds limit) {
    Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(process), 0)));
    if (!pidfd.valid()) {
        return posix::systemError(errno);
    }
    Result<bool> ended = endsWithin(pidfd.get(), limit);
    if (!ended) {
        return ended.error();
    }
    if (!*ended) {
        return std::optional<std::uint32_t>();
    }
    Result<std::uint32_t> status = waitForExit(process);
    if (!status) {
        return status.error();
    }
    return std::optional<std::uint32_t>(*status);
}

}  // namespace velmora::platform::backend
