#pragma once
// Banner links of a payload torrent, kept in an internet-shortcut file.
#include <string>

struct InternetShortcut {
    std::wstring url;      // page shown before the download
    std::wstring urlPost;  // page shown after it
};

// Absent keys or file give empty texts; values are cut to 519 characters.
InternetShortcut ReadInternetShortcut(const std::wstring& file);
// Writes both keys (empty ones too); failures are ignored.
void WriteInternetShortcut(const InternetShortcut& shortcut, const std::wstring& file);
