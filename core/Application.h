#pragma once
// The process: main routine and small process-wide services.
#include <string>
#include <windows.h>

// The main routine; the command line comes from the runtime's argument vector.
int Run(wchar_t* commandLine, int show);

std::wstring GetVersionString();                 // "2.0.120"
std::string GetUserAgent();                      // "Corvane/2.0.120 libtorrent/2.0.8"
void RestartApplication(const wchar_t* path);    // starts this executable with "--restart"

constexpr unsigned kVersion[3] = {2, 0, 120};
