#pragma once
// Small helpers of the crash dialogs. User-interface thread of the dialog.
#include <windows.h>

#include <cstdint>
#include <string>

namespace halyard::crash {

// Replaces each "%s" of the window's own text with value ("%%" gives "%"):
// the text is never used as a printf format.
void SetWindowTextFormat(HWND window, const std::wstring& value);

// Centres window on its owner, or on the work area when it has none.
void CenterDialog(HWND window);

// The sending dialog's size text: "512 / 900 " or "1.46 / 3.00  M"; only the
// total while nothing was sent outside the states 2 and 3.
std::wstring FormatTransferSizes(int state, uint64_t done, uint64_t total);

} // namespace halyard::crash
