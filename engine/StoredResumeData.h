#pragma once
// The resume data kept as "<HEX>.fastresume" in the data folder, read back
// when its torrent is added. The file is outside input. Any thread; never throws.
#include <string>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/info_hash.hpp>

// True with `params` taken from `content` when it decodes and belongs to the
// torrent of `hashes`: every hash it names is the torrent's own (a stray one
// would make the session refuse the torrent at every start); false, `params`
// untouched, for damaged data or another torrent's (its files are then
// checked instead). A renamed file that would leave the save folder (an
// absolute path, a drive, a ".." element) is left out.
bool ReadStoredResumeData(const std::string& content, const lt::info_hash_t& hashes, lt::add_torrent_params& params);

// A relative path of plain elements: no root, no drive, no "." or "..".
bool IsPathInsideSaveFolder(const std::string& path);
