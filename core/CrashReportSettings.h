#pragma once
// Where crash reports go: the "CrashReportServer" string under "Options",
// or the maker's report server. http or https. Any thread.
#include <string>

constexpr const wchar_t* kDefaultCrashReportAddress = L"http://reports.corvane.invalid/register_dump.php";

std::wstring GetCrashReportAddress();
