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

// Deletes the torrent's ".state", ".fastresume", its folder with everything
// below it, then its ".torrent" (read-only or not). S_OK, or the error of
// deleting the ".torrent"; the other errors are not reported.
HRESULT RemoveJobFiles(const lt::sha1_hash& hash);
