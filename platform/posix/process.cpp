// POSIX stand-in backend: starting a child with a chosen standard input, and
// waiting for it.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

// Signals whose disposition this process may have changed, or inherited
// changed, that a child must start with at their defaults.
sigset_t defaultSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGPIPE);
    sigaddset(&signals, SIGCHLD);
    return signals;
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

}  // namespace

Result<StartedChild> startChild(const std::string& path, const std::string& argv0,
                                const std::vector<std::string>& args, bool pipedInput,
                                const std::vector<std::string>& withheldVariables) {
    prepareSignals();
    Result<ChildInput> input = makeInput(pipedInput);
    if (!input) {
        return input.error();
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input->child.get(), STDIN_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults = defaultSignals();
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(argv0.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    std::vector<char*> envp = childEnvironment(withheldVariables);

    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        return posix::pathError("fork/exec", path, rc);
    }
    // Only the child holds the reading end from here: the pipe then breaks
    // when the child ends, and a feeding that the child does not read stops.
    return StartedChild{pid, pipedInput ? input->feed.release() : kNoHandle};
}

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

}  // namespace velmora::platform::backend
