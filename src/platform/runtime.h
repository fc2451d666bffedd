// The per-user runtime folder the window system's libraries expect.
#pragma once

namespace platform {

// Without XDG_RUNTIME_DIR (root from a console or over ssh, with no login
// session) Qt warns at every start and falls back to /tmp/runtime-USER. This
// makes that folder as Qt would (mode 0700) and names it in XDG_RUNTIME_DIR,
// but only when it is a folder of this user's that nobody else may enter; any
// other finding leaves the variable unset for Qt to report. Nothing on Windows.
void RuntimeFolderPrepare();

}  // namespace platform
