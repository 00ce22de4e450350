#pragma once
// Small process-wide services of the program.
#include <string>
#include <windows.h>

std::wstring GetVersionString();                 // "2.0.120"
std::string GetUserAgent();                      // "Corvane/2.0.120 libtorrent/2.0.8"
// Starts this executable with "--restart"; returns once the shell has started
// it (the crash reporter ends this process right after).
void RestartApplication(const wchar_t* path);

constexpr unsigned kVersion[3] = {2, 0, 120};
