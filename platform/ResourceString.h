#pragma once
// Texts of the built-in string table.
#include <string>
#include <windows.h>

namespace platform {

// The string-table text of id from the module's resources; empty when absent.
std::wstring LoadResourceString(UINT id);

} // namespace platform
