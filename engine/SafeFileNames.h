#pragma once
// Names of a torrent's files made safe for Windows before the torrent is
// added. libtorrent (Windows build) already drops "." and ".." elements,
// turns ':' and the other forbidden characters into '_', drops separators
// inside an element, strips trailing dots and spaces and cuts an element at
// about 240 characters. It keeps device names (CON, AUX, NUL, COM1, ...):
// through its "\\?\" paths such a file is created, and then no other program
// can open or delete it. It also writes paths longer than MAX_PATH, which the
// shell and most programs cannot open, and two files whose names differ only
// in case into one file. Those are renamed here. Pure functions, any thread.
#include <map>
#include <string>
#include <vector>

#include <libtorrent/file_storage.hpp>

// `paths`: the files' paths relative to the save folder (UTF-8, '\' or '/'
// between elements), as libtorrent gives them. `saveFolder`: the folder they
// go to. Returns the index and the new relative path (UTF-8, '\') of every
// path that must change; every new path stays inside the save folder and is
// unique, ignoring case, among all the paths.
std::map<size_t, std::string> SafeRenamedPaths(const std::vector<std::string>& paths, const std::wstring& saveFolder);

// The same for a torrent's files (pad files, never written, left out), in the
// form of `add_torrent_params::renamed_files`.
std::map<lt::file_index_t, std::string> SafeRenamedFiles(const lt::file_storage& files, const std::wstring& saveFolder);
