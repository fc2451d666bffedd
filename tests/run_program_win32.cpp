// Running a program from a test on Windows: CreateProcessW with its standard
// output and error on pipes that a thread each reads to their end, standard
// input on NUL, and a wait on the process handle for the time limit. Output is
// taken as text, as a text-mode read would: CR LF comes back as "\n", so that
// the tests compare the same lines on every OS.
#include "run_program.h"

#include "platform/process.h"

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

std::wstring Wide(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string SystemText(DWORD code) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string narrow;
    for (const wchar_t* c = text; c && *c; ++c) narrow += *c < 128 ? static_cast<char>(*c) : '?';
    if (text) LocalFree(text);
    while (!narrow.empty() && (narrow.back() == '\n' || narrow.back() == '\r')) narrow.pop_back();
    return narrow + " (" + std::to_string(code) + ")";
}

// One argument as the program's C runtime reads it back, by the rule dov
// site starts its senders with.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
    const std::u16string quoted = platform::CommandLineArgument(std::u16string(argument.begin(), argument.end()));
    line.append(quoted.begin(), quoted.end());
}

// Reads one pipe to its end on a thread of its own, into a text the owner takes.
class TPipeReader {
public:
    explicit TPipeReader(HANDLE pipe) : Pipe(pipe), Thread([this] { Run(); }) {}
    ~TPipeReader() {
        Thread.join();
        CloseHandle(Pipe);
    }
    // Waits until a whole line is there (true, the line without its end taken
    // out) or the pipe ended or the deadline passed (false).
    bool TakeLine(std::string& line, Clock::time_point deadline) {
        std::unique_lock lock(Mutex);
        size_t end;
        while ((end = Text.find('\n')) == std::string::npos && !Ended)
            if (Changed.wait_until(lock, deadline) == std::cv_status::timeout) return false;
        if (end == std::string::npos) return false;
        line = Text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Text.erase(0, end + 1);
        return true;
    }
    // Everything not yet taken, once the pipe has ended (the writer is gone),
    // read as text: the C runtime's CR LF line ends become "\n".
    std::string TakeRest() {
        Thread.join();
        Thread = std::thread([] {});
        std::lock_guard lock(Mutex);
        std::string text;
        for (size_t i = 0; i < Text.size(); ++i)
            if (!(Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n')) text += Text[i];
        Text.clear();
        return text;
    }

private:
    void Run() {
        char buffer[65536];
        DWORD n = 0;
        while (ReadFile(Pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) {
            std::lock_guard lock(Mutex);
            Text.append(buffer, n);
            Changed.notify_all();
        }
        std::lock_guard lock(Mutex);
        Ended = true;
        Changed.notify_all();
    }
    HANDLE Pipe;
    std::mutex Mutex;
    std::condition_variable Changed;
    std::string Text;
    bool Ended = false;
    std::thread Thread;
};

struct TChild {
    HANDLE Process = nullptr;
    std::unique_ptr<TPipeReader> Out, Err;
};

// Starts the program with standard input on NUL and its output and error on
// pipes. Returns false with why set when it cannot be started.
bool Spawn(const std::string& program, const std::vector<std::string>& arguments,
           const std::filesystem::path& workingDirectory, TChild& child, std::string& why) {
    std::wstring line;
    AppendQuoted(line, Wide(program));
    for (const std::string& a : arguments) {
        line += L' ';
        AppendQuoted(line, Wide(a));
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&errRead, &errWrite, &inherit, 0)) {
        why = "CreatePipe: " + SystemText(GetLastError());
        for (HANDLE h : {outRead, outWrite, errRead, errWrite})
            if (h) CloseHandle(h);
        return false;
    }
    // Only the child's ends are inherited.
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                               nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    const std::wstring directory = workingDirectory.wstring();
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        directory.empty() ? nullptr : directory.c_str(), &startup, &process);
    const DWORD code = GetLastError();
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    if (!started) {
        why = "cannot start " + program + ": " + SystemText(code);
        CloseHandle(outRead);
        CloseHandle(errRead);
        return false;
    }
    CloseHandle(process.hThread);
    child.Process = process.hProcess;
    child.Out = std::make_unique<TPipeReader>(outRead);
    child.Err = std::make_unique<TPipeReader>(errRead);
    return true;
}

// Waits for the child's end until the deadline, killing it past that; how it
// ended goes into run, and the rest of its output with it.
void Reap(TChild& child, Clock::time_point deadline, TProgramRun& run, std::string& out, std::string& err) {
    if (!child.Process) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const bool ended = WaitForSingleObject(child.Process, static_cast<DWORD>(std::max<long long>(left, 0))) ==
                       WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(child.Process, 1);
        WaitForSingleObject(child.Process, INFINITE);
    }
    DWORD code = 0;
    GetExitCodeProcess(child.Process, &code);
    CloseHandle(child.Process);
    child.Process = nullptr;
    run.Finished = ended;
    run.ExitCode = ended ? static_cast<int>(code) : -1;
    // The pipes end once the child and every process it left holding them are gone.
    out += child.Out->TakeRest();
    err += child.Err->TakeRest();
    child.Out.reset();
    child.Err.reset();
}

}  // namespace

TProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                       const TProgramOptions& options) {
    TProgramRun run;
    TChild child;
    if (!Spawn(program, arguments, options.WorkingDirectory, child, run.Why)) return run;
    run.Started = true;
    Reap(child, Clock::now() + options.TimeLimit, run, run.Out, run.Err);
    if (!run.Finished) run.Why = program + " did not end within " + std::to_string(options.TimeLimit.count()) + " s";
    return run;
}

struct TRunningProgram::TState {
    TChild Child;
    TProgramRun Run;
};

TRunningProgram::TRunningProgram(const std::string& program, const std::vector<std::string>& arguments)
    : State(std::make_unique<TState>()) {
    if (!Spawn(program, arguments, {}, State->Child, State->Run.Why)) throw std::runtime_error(State->Run.Why);
    State->Run.Started = true;
}

TRunningProgram::~TRunningProgram() { Stop(); }

bool TRunningProgram::ReadLine(std::string& line, std::chrono::seconds limit) {
    return State->Child.Out && State->Child.Out->TakeLine(line, Clock::now() + limit);
}

std::string TRunningProgram::Finish(std::chrono::seconds limit) {
    std::string rest, ignored;
    Reap(State->Child, Clock::now() + limit, State->Run, rest, ignored);
    return rest;
}

// A console program has no Ctrl+C to take from a test without a console of
// its own: it is ended as a closed console window would end it.
std::string TRunningProgram::Stop() {
    if (!State->Child.Process) return {};
    return Finish(std::chrono::seconds(0));
}

const TProgramRun& TRunningProgram::Status() const { return State->Run; }
