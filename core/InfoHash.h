#pragma once
// Info-hash helpers: the one hash that names a torrent everywhere, and the
// texts that carry it between processes.
#include <string>
#include <windows.h>

#include <libtorrent/info_hash.hpp>
#include <libtorrent/sha1_hash.hpp>

// The v1 SHA-1 when the torrent has one, else the truncated v2 hash.
lt::sha1_hash TorrentHash(const lt::info_hash_t& hashes);

// 40 upper-case hex digits.
std::wstring TorrentHashText(const lt::sha1_hash& hash);

// Hex digits up to the NUL, other characters skipped; exactly 40 digits name
// a hash (so the spaced form is accepted too).
bool ParseHashText(const wchar_t* text, lt::sha1_hash& hash);

// The copy-data message of a second instance, checked before it is read:
// dwData 0, exactly 41 UTF-16 characters with the NUL last, 40 hex digits.
bool ReadCopyDataHash(const COPYDATASTRUCT& data, lt::sha1_hash& hash);
