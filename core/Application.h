#pragma once
// Small process-wide services of the program.
#include <string>
#include <windows.h>

std::wstring GetVersionString();                 // "2.0.120"
std::string GetUserAgent();                      // "Corvane/2.0.120 libtorrent/2.0.8"
void RestartApplication(const wchar_t* path);    // starts this executable with "--restart"

constexpr unsigned kVersion[3] = {2, 0, 120};
