#pragma once
// HRESULT helpers shared by every layer.
#include <windows.h>

namespace platform {

// A Win32 error code as HRESULT: codes of 0 or less stay as they are,
// others become 0x8007xxxx.
inline HRESULT HResultFromWin32(long code)
{
    return code <= 0 ? static_cast<HRESULT>(code)
                     : static_cast<HRESULT>(0x80070000u | (static_cast<unsigned long>(code) & 0xFFFFu));
}

// The calling thread's last error as HRESULT; E_FAIL when no error is set.
inline HRESULT HResultFromLastError()
{
    const DWORD error = ::GetLastError();
    return error != 0 ? HResultFromWin32(static_cast<long>(error)) : E_FAIL;
}

constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80070002); // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)

} // namespace platform
