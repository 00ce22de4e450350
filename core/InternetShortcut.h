#pragma once
// Banner links of a payload torrent, kept in an internet-shortcut file.
// Any thread; the file belongs to one torrent's folder.
#include <string>

struct InternetShortcut {
    std::wstring url;      // page shown before the download
    std::wstring urlPost;  // page shown after it
};

// Absent keys or file give empty texts; values are cut to 519 characters.
// Both the UTF-16 form (with its byte-order mark) and an ANSI file are read.
InternetShortcut ReadInternetShortcut(const std::wstring& file);
// Writes both keys (empty ones too) as UTF-16 with its byte-order mark, the
// whole file replaced at once, so page names outside the ANSI code page
// survive; a value is cut at a line break. Failures are ignored.
void WriteInternetShortcut(const InternetShortcut& shortcut, const std::wstring& file);

// True when `path` may be shown as a splash page of the torrent whose folder
// is `folder` (ending in a backslash): a canonical full path (no "." or ".."
// steps, no forward slashes, no stream names) inside that folder, ending in
// ".htm" or ".html". Whether the file exists is not checked.
bool IsSplashPagePath(const std::wstring& path, const std::wstring& folder);
