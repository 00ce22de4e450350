#pragma once
// Texts of the built-in string table.
#include <string>
#include <windows.h>

namespace platform {

// The string-table text of id from the module's resources; empty when absent.
std::wstring LoadResourceString(UINT id);

// The string-table text of id in module. S_OK with the text in out; when the
// entry is missing or empty, the error of the lookup (E_FAIL when the system
// set none) and out untouched.
HRESULT LoadStringResource(HINSTANCE module, UINT id, std::wstring& out);

} // namespace platform
