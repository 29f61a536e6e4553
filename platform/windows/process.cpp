// Windows backend: starting a child with a chosen standard input, and waiting
// for it.

#include <windows.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <memory>

#include "base/command_line.h"
#include "platform/backend.h"
#include "platform/environment.h"
#include "platform/windows/handle.h"
#include "platform/windows/system_error.h"
#include "platform/windows/text.h"

namespace velmora::platform::backend {

namespace {

using windows::Handle;

// The child's end of its standard input, and the feeding end where there is
// a pipe.
struct ChildInput {
    Handle child;
    Handle feed;
};

Result<ChildInput> makeInput(bool piped) {
    ChildInput input;
    if (piped) {
        if (!::CreatePipe(input.child.out(), input.feed.out(), nullptr, 0) ||
            !::SetHandleInformation(input.child.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
            return windows::systemError(::GetLastError());
        }
        return input;
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    input.child.reset(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inheritable, OPEN_EXISTING, 0, nullptr));
    if (!input.child.valid()) {
        return windows::pathError("open", "NUL", ::GetLastError());
    }
    return input;
}

// An inheritable copy of one of this process's standard handles. Empty when
// there is none or it cannot be copied: the child then goes without it, as
// this process does.
Handle inheritableStdHandle(DWORD which) {
    HANDLE own = ::GetStdHandle(which);
    Handle copy;
    if (own != nullptr && own != INVALID_HANDLE_VALUE) {
        HANDLE self = ::GetCurrentProcess();
        if (!::DuplicateHandle(self, own, self, copy.out(), 0, TRUE, DUPLICATE_SAME_ACCESS)) {
            copy.reset();
        }
    }
    return copy;
}

// The attributes of a child's creation: the list that limits inheritance to
// the listed handles, so that the child gets its three standard handles and
// never whatever else happens to be inheritable in this process (another
// thread's pipes, say); and for a bound child the job it starts in, so that
// no moment passes in which it runs outside it.
class CreationAttributes {
  public:
    CreationAttributes() = default;
    CreationAttributes(const CreationAttributes&) = delete;
    CreationAttributes& operator=(const CreationAttributes&) = delete;
    ~CreationAttributes() {
        if (list_ != nullptr) {
            ::DeleteProcThreadAttributeList(list_);
        }
    }

    Status init(std::vector<HANDLE> handles, HANDLE job) {
        handles_ = std::move(handles);
        job_ = job;
        DWORD count = job_ != nullptr ? 2 : 1;
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, count, 0, &size);
        buffer_ = std::make_unique<char[]>(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.get());
        if (!::InitializeProcThreadAttributeList(list, count, 0, &size)) {
            return windows::systemError(::GetLastError());
        }
        list_ = list;
        if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                         handles_.data(), handles_.size() * sizeof(HANDLE), nullptr,
                                         nullptr)) {
            return windows::systemError(::GetLastError());
        }
        if (job_ != nullptr &&
            !::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &job_,
                                         sizeof job_, nullptr, nullptr)) {
            return windows::systemError(::GetLastError());
        }
        return {};
    }

    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

  private:
    std::vector<HANDLE> handles_;
    HANDLE job_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// The job that ends a bound child when its last handle closes: this
// process's own, which it holds until the child has ended, and which the
// system closes when this process ends, however it ends. What the child
// starts leaves the job silently: a service that restarts into an upgrade
// starts the launcher as its own child, and that launcher must outlive it.
// Jobs nest, so a job that this process runs in is no obstacle; and a child
// of a process in nested jobs leaves every job up the chain that lets it, so
// the service's launcher leaves the starter's job and the launcher's alike.
// A chain of bound children ends from wherever it is cut: the launcher's job
// ends the starter, whose handle to the JVM's job closes with it.
Result<Handle> bindingJob() {
    // No security attributes and no name: no child inherits it, no other
    // process can open it.
    Handle job(::CreateJobObjectW(nullptr, nullptr));
    if (!job.valid()) {
        return windows::systemError(::GetLastError());
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
    if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits)) {
        return windows::systemError(::GetLastError());
    }
    return job;
}

// Names of variables as Windows compares them: ordinally, letter case ignored.
bool sameVariableName(std::wstring_view a, std::wstring_view b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool variableBefore(std::wstring_view a, std::wstring_view b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                  static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
}

// This process's environment without `withheld`, as the block that
// CreateProcessW takes: entries sorted by name as Windows expects, each ended
// by a NUL, and one more NUL after the last.
Result<std::wstring> environmentBlock(const std::vector<std::string>& withheld) {
    wchar_t* own = ::GetEnvironmentStringsW();
    if (own == nullptr) {
        return windows::systemError(::GetLastError());
    }
    std::vector<std::wstring_view> entries;
    for (const wchar_t* entry = own; *entry != L'\0'; entry += entries.back().size() + 1) {
        entries.emplace_back(entry);
    }
    std::vector<std::wstring> wideWithheld;
    wideWithheld.reserve(withheld.size());
    for (const std::string& name : withheld) {
        wideWithheld.push_back(windows::widen(name));
    }
    std::vector<std::wstring_view> kept = withoutVariables(entries, wideWithheld, sameVariableName);
    std::stable_sort(kept.begin(), kept.end(), [](std::wstring_view a, std::wstring_view b) {
        return variableBefore(variableName(a), variableName(b));
    });
    std::wstring block;
    for (std::wstring_view entry : kept) {
        block.append(entry);
        block.push_back(L'\0');
    }
    if (block.empty()) {
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    ::FreeEnvironmentStringsW(own);
    return block;
}

Result<Handle> createChild(const std::string& path, const std::string& argv0,
                           const std::vector<std::string>& args, HANDLE input,
                           const std::vector<std::string>& withheldVariables, HANDLE job) {
    Result<std::wstring> environment = environmentBlock(withheldVariables);
    if (!environment) {
        return environment.error();
    }
    Handle output = inheritableStdHandle(STD_OUTPUT_HANDLE);
    Handle error = inheritableStdHandle(STD_ERROR_HANDLE);
    std::vector<HANDLE> inherited{input};
    for (const Handle* handle : {&output, &error}) {
        if (handle->valid()) {
            inherited.push_back(handle->get());
        }
    }
    CreationAttributes list;
    if (Status failed = list.init(inherited, job); !failed.ok()) {
        return failed.error();
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output.get();
    startup.StartupInfo.hStdError = error.get();
    startup.lpAttributeList = list.get();

    // The application name is the resolved file, so the system searches
    // nothing; the command line keeps the program text as the caller gave it.
    std::wstring commandLine = windows::widen(windowsCommandLine(argv0, args));
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(windows::widePath(path).c_str(), commandLine.data(), nullptr, nullptr,
                          TRUE, EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT,
                          environment->data(), nullptr, &startup.StartupInfo, &started)) {
        return windows::pathError("fork/exec", path, ::GetLastError());
    }
    ::CloseHandle(started.hThread);
    return Handle(started.hProcess);
}

HANDLE asHandle(NativeHandle handle) {
    return std::bit_cast<HANDLE>(handle);
}

}  // namespace

Result<StartedChild> startChild(const std::string& path, const std::string& argv0,
                                const std::vector<std::string>& args, bool pipedInput,
                                const std::vector<std::string>& withheldVariables,
                                ChildLifetime lifetime) {
    Result<ChildInput> input = makeInput(pipedInput);
    if (!input) {
        return input.error();
    }
    Handle job;
    if (lifetime == ChildLifetime::boundToParent) {
        Result<Handle> made = bindingJob();
        if (!made) {
            return made.error();
        }
        job = std::move(*made);
    }
    Result<Handle> process =
        createChild(path, argv0, args, input->child.get(), withheldVariables, job.get());
    // Only the child may hold the reading end: the pipe then breaks when the
    // child ends, and a feeding that the child does not read stops.
    input->child.reset();
    if (!process) {
        return process.error();
    }
    NativeHandle feed = pipedInput ? std::bit_cast<NativeHandle>(input->feed.release()) : kNoHandle;
    NativeHandle binding = job.valid() ? std::bit_cast<NativeHandle>(job.release()) : kNoHandle;
    return StartedChild{std::bit_cast<NativeHandle>(process->release()), feed, binding};
}

void closeBinding(NativeHandle binding) {
    if (binding != kNoHandle) {
        Handle closing(asHandle(binding));
    }
}

Status writeInput(NativeHandle input, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 20));
        if (!::WriteFile(asHandle(input), bytes.data(), size, &written, nullptr)) {
            DWORD code = ::GetLastError();
            // A child that stops reading is its own business.
            if (windows::kindOf(code) == Error::Kind::brokenPipe) {
                return {};
            }
            return windows::pathError("write", "|1", code);
        }
        bytes.remove_prefix(written);
    }
    return {};
}

void closeInput(NativeHandle input) {
    Handle closing(asHandle(input));
}

Result<std::uint32_t> waitForExit(NativeHandle process) {
    Handle child(asHandle(process));
    if (::WaitForSingleObject(child.get(), INFINITE) == WAIT_FAILED) {
        return windows::systemError(::GetLastError());
    }
    DWORD code = 0;
    if (!::GetExitCodeProcess(child.get(), &code)) {
        return windows::systemError(::GetLastError());
    }
    return static_cast<std::uint32_t>(code);
}

Result<std::optional<std::uint32_t>> waitForExitWithin(NativeHandle process,
                                                       std::chrono::milliseconds limit) {
    // Below INFINITE, which would make the wait endless.
    const auto ms = static_cast<DWORD>(
        std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, INFINITE - 1));
    DWORD waited = ::WaitForSingleObject(asHandle(process), ms);
    if (waited == WAIT_TIMEOUT) {
        return std::optional<std::uint32_t>();
    }
    if (waited == WAIT_FAILED) {
        DWORD code = ::GetLastError();
        Handle closing(asHandle(process));
        return windows::systemError(code);
    }
    Result<std::uint32_t> status = waitForExit(process);
    if (!status) {
        return status.error();
    }
    return std::optional<std::uint32_t>(*status);
}

}  // namespace velmora::platform::backend
