#pragma once
// The resume data kept as "<HEX>.fastresume" in the data folder, read back
// when its torrent is added. The file is outside input. Any thread; never throws.
#include <string>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/sha1_hash.hpp>

// True with `params` taken from `content` when it decodes and belongs to the
// torrent `hash`; false, `params` untouched, for damaged data or another
// torrent's (its files are then checked instead). A renamed file that would
// leave the save folder (an absolute path, a drive, a ".." element) is left out.
bool ReadStoredResumeData(const std::string& content, const lt::sha1_hash& hash, lt::add_torrent_params& params);

// A relative path of plain elements: no root, no drive, no "." or "..".
bool IsPathInsideSaveFolder(const std::string& path);
