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

// A job added from a ".torrent" of the data folder named otherwise than its
// own "<HEX>.torrent" (placed there by hand): that file, deleted read-only or
// not, so the torrent does not come back at the next start. S_OK when `path`
// is empty, the torrent's own file, outside the data folder or already gone;
// else the error of deleting it.
HRESULT RemoveAddedFromFile(const lt::sha1_hash& hash, const std::wstring& path);

// Called once at start-up, as the first instance and before any state file is
// written: deletes the temporary files of the atomic writer that a killed run
// left in the data folder (ending in a backslash), last written before
// `writtenBefore` (the process' creation). Only the temporaries of our own
// files: a torrent's ".torrent", ".state" and ".fastresume", "session.state",
// "session.dht", "statistic.crv", and anything in a torrent's "<HEX>\"
// folder. Returns how many went.
size_t RemoveDataFolderLeftovers(const std::wstring& dataFolder, const FILETIME& writtenBefore);
