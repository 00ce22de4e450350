#pragma once
// The system-information text of a crash report. Any thread (the report
// thread calls it).
#include <string>
#include <vector>

namespace halyard::crash {

// Appends the lines "Version", "OS", "Arch", "OS Role", "OS Trimming",
// "Service Pack", "Desktop", "Keyboards" and "Process Groups".
void WriteSystemInfo(std::wstring& out, const std::wstring& version);

// Names joined with ", "; a name that would make its line longer than 60
// characters starts a new line indented by 17 spaces.
std::wstring JoinWrapped(const std::vector<std::wstring>& names);

} // namespace halyard::crash
