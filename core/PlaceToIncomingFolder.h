#pragma once
// Every .torrent that arrives as a file enters the engine here: validated and
// copied into the data folder as "<info-hash text>.torrent", where the folder
// watcher finds it. Any thread that may show message boxes.
#include <string>
#include <windows.h>

namespace CRV {

// True when the torrent was copied or was already stored (then the running
// instance is asked to show it). `displayName` names the torrent in messages;
// empty: the path.
bool PlaceToIncomingFolder(const std::wstring& path, const std::wstring& displayName, HWND owner);

// A path with a root name and a root directory: "C:\x" or "\\server\share\x".
bool IsCompletePath(const std::wstring& path);

} // namespace CRV
