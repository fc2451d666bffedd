// The error codes of our own that both OS files describe the same way.
#include "platform/errors.h"

namespace platform {

uint32_t NotAFileError(TNotAFile kind) { return static_cast<uint32_t>(kind); }

const char* NotAFileText(uint32_t code) {
    switch (static_cast<TNotAFile>(code)) {
    case TNotAFile::Directory: return "Is a directory";
    case TNotAFile::Fifo: return "Is a FIFO (a named pipe), not a file";
    case TNotAFile::Socket: return "Is a socket, not a file";
    case TNotAFile::Device: return "Is a device, not a file";
    }
    return nullptr;
}

}  // namespace platform
