// Looking at windows as a window manager does, for tests under an X server that runs none:
// closing another program's window (the WM_DELETE_WINDOW message of its WM_PROTOCOLS) and
// reading the text properties a taskbar reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tovanel::ui::test {

// Waits up to `timeout_ms` for a mapped top-level window of process `pid` on $DISPLAY that
// takes WM_DELETE_WINDOW, and sends it that message. False when no display can be opened
// or no such window appears in time.
bool CloseWindowOfProcess(std::int64_t pid, int timeout_ms);

// The bytes of text property `name` (WM_NAME, _NET_WM_ICON_NAME ...) of `window` on
// $DISPLAY, as the server holds them; none when the window lacks it or there is no display.
std::optional<std::string> TextProperty(std::uint64_t window, const char* name);

}  // namespace tovanel::ui::test
