#pragma once
// Small real torrents for engine tests: a file of known bytes, its v1
// torrent, and a handle that seeds it in a session.
#include <memory>
#include <string>
#include <vector>

#include <libtorrent/session.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>

// A fresh folder under TEMP (no trailing backslash).
std::string MakeTestFolder(const std::string& tag);
// Writes `size` bytes to folder\name and returns the bencoded torrent.
std::vector<char> MakeTestTorrent(const std::string& folder, const std::string& name, int size);
std::shared_ptr<lt::torrent_info> LoadTestTorrent(const std::vector<char>& torrent);
// Adds the torrent running (not auto-managed) and waits, at most 60 s, until
// it seeds; polls the status, so another thread may own the alerts.
lt::torrent_handle AddSeedingTorrent(lt::session& session, std::shared_ptr<lt::torrent_info> info,
                                     const std::string& savePath);
