#pragma once
// Loading a system DLL from the system folder only, never by a bare name
// that the folder of a downloaded executable could supply. Any thread.
#include <windows.h>

namespace platform {

HMODULE LoadSystemLibrary(const wchar_t* name);

} // namespace platform
