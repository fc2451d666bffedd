// Child processes on Windows: CreateProcessW with pipes as standard output and
// error, handed to that child alone (a handle list), each pipe read by a thread
// of its own into one queue; each child in a process group of its own, so that
// a stop is a Ctrl+Break sent to that child.
#include "platform/process.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/terminal.h"
#include "platform/utf8.h"

namespace platform {

namespace {


struct TChild {
    HANDLE Process = nullptr;
    DWORD Id = 0;
    int OpenStreams = 2;
    bool Ended = false;
    std::thread Readers[2];
};

}  // namespace

// An argument as the C runtime's command-line parser reads it back whole:
// quoted when it holds a blank or a quote, backslashes doubled before a quote.
std::u16string CommandLineArgument(const std::u16string& arg) {
    if (!arg.empty() && arg.find_first_of(u" \t\n\v\"") == std::u16string::npos) return arg;
    std::u16string quoted = u"\"";
    size_t backslashes = 0;
    for (const char16_t c : arg) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, u'\\');
    return quoted + u"\"";
}

struct TChildren::TState {
    std::mutex Lock;
    std::condition_variable Came;
    std::deque<TChildOutput> Queue;
    std::deque<TChild> Children;  // a deque: the readers keep their child's place

    void Read(size_t child, int stream, HANDLE pipe) {
        char buffer[65536];
        DWORD n = 0;
        while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) {
            std::lock_guard<std::mutex> lock(Lock);
            Queue.push_back({child, stream, std::string(buffer, n), 0});
            Came.notify_all();
        }
        ::CloseHandle(pipe);
        std::lock_guard<std::mutex> lock(Lock);
        Queue.push_back({child, -1, "", 0});  // this stream's end, turned into the child's end by Wait
        Came.notify_all();
    }
};

TChildren::TChildren() : State(std::make_unique<TState>()) {}

TChildren::~TChildren() {
    for (size_t k = 0; k < State->Children.size(); ++k) Stop(k, 15);
    for (auto& child : State->Children) {
        if (child.Process) ::WaitForSingleObject(child.Process, INFINITE);
        for (auto& reader : child.Readers)
            if (reader.joinable()) reader.join();
        if (child.Process) ::CloseHandle(child.Process);
    }
}

size_t TChildren::Start(const std::u16string& program, const std::vector<std::string>& args) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE reads[2] = {}, writes[2] = {};
    for (int s = 0; s < 2; ++s) {
        if (!::CreatePipe(&reads[s], &writes[s], &inherit, 0)) return SIZE_MAX;
        ::SetHandleInformation(reads[s], HANDLE_FLAG_INHERIT, 0);
    }
    HANDLE none = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    HANDLE handed[3] = {none, writes[0], writes[1]};
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attributes(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    ::InitializeProcThreadAttributeList(list, 1, 0, &size);
    ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handed, sizeof handed, nullptr, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = none;
    startup.StartupInfo.hStdOutput = writes[0];
    startup.StartupInfo.hStdError = writes[1];
    startup.lpAttributeList = list;
    std::u16string commandLine;
    for (const auto& a : args) commandLine += (commandLine.empty() ? u"" : u" ") + CommandLineArgument(Utf8ToUtf16(a));
    PROCESS_INFORMATION info{};
    const BOOL started = ::CreateProcessW(reinterpret_cast<const wchar_t*>(program.c_str()),
                                          reinterpret_cast<wchar_t*>(commandLine.data()), nullptr, nullptr, TRUE,
                                          CREATE_NEW_PROCESS_GROUP | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                          &startup.StartupInfo, &info);
    const DWORD code = ::GetLastError();
    ::DeleteProcThreadAttributeList(list);
    ::CloseHandle(none);
    ::CloseHandle(writes[0]);
    ::CloseHandle(writes[1]);
    if (!started) {
        ::CloseHandle(reads[0]);
        ::CloseHandle(reads[1]);
        ::SetLastError(code);
        return SIZE_MAX;
    }
    ::CloseHandle(info.hThread);
    std::lock_guard<std::mutex> lock(State->Lock);
    const size_t k = State->Children.size();
    TChild& child = State->Children.emplace_back();
    child.Process = info.hProcess;
    child.Id = info.dwProcessId;
    for (int s = 0; s < 2; ++s) child.Readers[s] = std::thread([this, k, s, pipe = reads[s]] { State->Read(k, s + 1, pipe); });
    return k;
}

std::vector<TChildOutput> TChildren::Wait(uint32_t timeoutMs) {
    std::vector<TChildOutput> came;
    std::unique_lock<std::mutex> lock(State->Lock);
    // In slices, so that a termination request is seen within 50 ms.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (State->Queue.empty() && !TerminationRequested() && std::chrono::steady_clock::now() < until)
        State->Came.wait_for(lock, std::chrono::milliseconds(50));
    for (; !State->Queue.empty(); State->Queue.pop_front()) {
        TChildOutput output = State->Queue.front();
        if (output.Stream != -1) {
            came.push_back(std::move(output));
            continue;
        }
        TChild& child = State->Children[output.Child];
        if (--child.OpenStreams > 0) continue;
        ::WaitForSingleObject(child.Process, INFINITE);
        DWORD exit = 0;
        ::GetExitCodeProcess(child.Process, &exit);
        child.Ended = true;
        came.push_back({output.Child, 0, "", static_cast<int>(exit)});
    }
    return came;
}

void TChildren::Stop(size_t child, int) {
    std::lock_guard<std::mutex> lock(State->Lock);
    if (child >= State->Children.size() || State->Children[child].Ended) return;
    // The child's own group: Ctrl+Break, which dov takes as a termination request.
    ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, State->Children[child].Id);
}

size_t TChildren::Running() const {
    std::lock_guard<std::mutex> lock(State->Lock);
    size_t running = 0;
    for (const auto& child : State->Children) running += child.Ended ? 0 : 1;
    return running;
}

size_t ChildrenAllowed(size_t wanted, size_t, std::string& why) {
    // Handles and processes are limited by memory alone on Windows.
    why.clear();
    return wanted;
}

}  // namespace platform
