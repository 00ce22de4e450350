#pragma once
// The files a torrent keeps in the data folder, all named by its info-hash
// text: "<HEX>.torrent", "<HEX>.state", "<HEX>.fastresume", and the folder
// "<HEX>\" of its payload files and links.
#include <string>
#include <windows.h>

#include <libtorrent/sha1_hash.hpp>

constexpr wchar_t kTorrentExtension[] = L".torrent";
constexpr wchar_t kStateExtension[] = L".state";
constexpr wchar_t kFastResumeExtension[] = L".fastresume";

// The data folder, the hash text and the extension ("" for the folder's name).
std::wstring TorrentFilePath(const lt::sha1_hash& hash, const wchar_t* extension);

// Deletes the torrent's ".torrent" (read-only or not), then its ".state",
// ".fastresume" and its folder with everything below it. S_OK, or the error
// of deleting the ".torrent"; when that fails for another reason than a
// missing file, the rest is kept. The other errors are not reported.
HRESULT RemoveJobFiles(const lt::sha1_hash& hash);
