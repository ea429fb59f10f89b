// Closing another program's window the way a window manager does, for tests under an X
// server that runs none: the WM_DELETE_WINDOW message of the window's WM_PROTOCOLS.
#pragma once

#include <cstdint>

namespace tovanel::ui::test {

// Waits up to `timeout_ms` for a mapped top-level window of process `pid` on $DISPLAY that
// takes WM_DELETE_WINDOW, and sends it that message. False when no display can be opened
// or no such window appears in time.
bool CloseWindowOfProcess(std::int64_t pid, int timeout_ms);

}  // namespace tovanel::ui::test
