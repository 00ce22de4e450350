#pragma once
// Every state file is replaced whole: the new content goes to a temporary
// file in the same folder, is flushed, then moved over the old one. A power
// cut leaves the old file or the new one, never half of either.
#include <cstddef>
#include <functional>
#include <string>
#include <windows.h>

// Ends the temporary files' names; never matches "?*.torrent".
constexpr wchar_t kAtomicTempSuffix[] = L".crvtmp";

// Without `replace`, an existing file is kept and the result is
// HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS).
HRESULT WriteFileAtomically(const std::wstring& path, const std::string& content, bool replace = true);

// Reads a whole state file of at most `maxBytes`; larger files are refused (E_FAIL).
HRESULT ReadWholeFile(const std::wstring& path, std::string& content, size_t maxBytes = 16u << 20,
                      DWORD shareMode = FILE_SHARE_READ);

// Deletes the temporary files a killed writer left in `folder` (ending in a
// backslash): plain files "<name>.crvtmp" whose <name> `isOurs` accepts and
// that were last written before `writtenBefore` (one written later may belong
// to a writer still at work). Folders and links are left alone; so is a file
// still open. Returns how many went.
size_t RemoveAtomicLeftovers(const std::wstring& folder, const std::function<bool(const std::wstring& name)>& isOurs,
                             const FILETIME& writtenBefore);
