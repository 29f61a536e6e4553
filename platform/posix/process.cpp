// POSIX stand-in backend: child processes with a chosen standard input.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/platform.h"
#include "platform/posix/system_error.h"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace platform {

namespace {

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }
    int* out() { return &fd_; }

  private:
    int fd_;
};

Status feed(int fd, const std::string& bytes) {
    std::string_view rest = bytes;
    while (!rest.empty()) {
        ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // A child that stops reading is its own business.
            return errno == EPIPE ? Status{} : posix::pathError("write", "|1", errno);
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return std::nullopt;
}

std::uint32_t statusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) {
        return static_cast<std::uint32_t>(WEXITSTATUS(waitStatus));
    }
    // The shells' convention for a child ended by a signal.
    return 128U + static_cast<std::uint32_t>(WTERMSIG(waitStatus));
}

}  // namespace

SearchEnvironment searchEnvironment() {
    SearchEnvironment env;
    env.variableName = "$PATH";
    std::string path = environmentVariable("PATH").value_or("");
    std::size_t start = 0;
    for (;;) {
        std::size_t colon = path.find(':', start);
        env.dirs.push_back(path.substr(start, colon - start));
        if (colon == std::string::npos) {
            break;
        }
        start = colon + 1;
    }
    return env;
}

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

Result<ChildOutcome> runProcess(const std::string& path, const std::string& argv0,
                                const std::vector<std::string>& args,
                                const std::optional<std::string>& stdinBytes) {
    // Writing into a pipe whose reader has gone must fail with EPIPE rather
    // than kill this process.
    ::signal(SIGPIPE, SIG_IGN);

    Fd readEnd;
    Fd writeEnd;
    if (stdinBytes) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return posix::systemError(errno);
        }
        *readEnd.out() = fds[0];
        *writeEnd.out() = fds[1];
    } else {
        *readEnd.out() = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (readEnd.get() < 0) {
            return posix::pathError("open", "/dev/null", errno);
        }
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, readEnd.get(), STDIN_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(argv0.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    readEnd.reset();
    if (rc != 0) {
        return posix::pathError("fork/exec", path, rc);
    }

    ChildOutcome outcome;
    std::thread feeder;
    if (stdinBytes) {
        feeder = std::thread([&] {
            outcome.feedError = feed(writeEnd.get(), *stdinBytes);
            writeEnd.reset();
        });
    }
    int waitStatus = 0;
    while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    if (feeder.joinable()) {
        feeder.join();
    }
    outcome.status = statusOf(waitStatus);
    return outcome;
}

}  // namespace platform
