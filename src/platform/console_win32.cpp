// The console on Windows: std::cout and std::cerr, when they lead to a console,
// go through a stream buffer that turns dov's UTF-8 into UTF-16 for
// WriteConsoleW, so that the console shows every character whatever its code
// page. A pipe or a file keeps the UTF-8 bytes (GetConsoleMode fails on them).
#include "platform/console.h"

#include <windows.h>

#include <algorithm>
#include <iostream>
#include <streambuf>

#include "platform/utf8.h"

namespace platform {

namespace {

class TConsoleBuffer : public std::streambuf {
public:
    explicit TConsoleBuffer(HANDLE console) : Console(console) {}
    ~TConsoleBuffer() override { sync(); }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? traits_type::not_eof(c) : c;
        Pending += traits_type::to_char_type(c);
        // A line at a time, as a terminal shows it; a long run of text in pieces.
        if (c == '\n' || Pending.size() >= 4096) return sync() == 0 ? c : traits_type::eof();
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        Pending.append(s, static_cast<size_t>(n));
        if (Pending.find('\n') != std::string::npos || Pending.size() >= 4096) {
            if (sync() != 0) return 0;
        }
        return n;
    }
    int sync() override {
        const size_t keep = IncompleteUtf8Tail(Pending);
        const std::u16string text = Utf8ToUtf16(std::string_view(Pending).substr(0, Pending.size() - keep));
        Pending.erase(0, Pending.size() - keep);
        for (size_t at = 0; at < text.size();) {
            DWORD written = 0;
            const DWORD count = static_cast<DWORD>(std::min<size_t>(text.size() - at, 8192));
            if (!::WriteConsoleW(Console, reinterpret_cast<const wchar_t*>(text.data() + at), count, &written, nullptr) ||
                written == 0)
                return -1;
            at += written;
        }
        return 0;
    }

private:
    HANDLE Console;
    std::string Pending;
};

// The stream's buffer when its handle is a console, else nullptr (the stream stays as it is).
std::streambuf* ConsoleBufferFor(DWORD handleId) {
    const HANDLE handle = ::GetStdHandle(handleId);
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return nullptr;
    return new TConsoleBuffer(handle);  // for the life of the program, as the stream
}

}  // namespace

void StandardStreamsToConsole() {
    if (std::streambuf* out = ConsoleBufferFor(STD_OUTPUT_HANDLE)) std::cout.rdbuf(out);
    if (std::streambuf* err = ConsoleBufferFor(STD_ERROR_HANDLE)) std::cerr.rdbuf(err);
}

}  // namespace platform
