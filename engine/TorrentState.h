#pragma once
// What the program keeps for each torrent besides the .torrent file and the
// resume data, stored bencoded as "<info-hash text>.state" in the data folder.
// User-interface thread only.
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <cstdint>
#include <string>
#include <windows.h>

#include <libtorrent/sha1_hash.hpp>

struct TorrentState {
    boost::posix_time::ptime added_on{boost::posix_time::not_a_date_time}; // local time
    std::wstring save_path;
    bool remove_when_done = false;
    int64_t time = 18000;          // sharing time of seeding option 2, seconds
    float ratio = 1.0f;            // share-ratio limit of seeding option 1
    int64_t seeding_option = 0;    // 0 always, 1 ratio, 2 time
    int32_t left = -1;
    int32_t top = -1;
    int32_t order = 0;
    bool completion = false;
    bool start_resumed = true;

    void swap(TorrentState& other) noexcept;
    bool operator==(const TorrentState& other) const;
};

// The bencoded form of a state; `previousSavePath` stands in for an empty save path.
std::string EncodeTorrentState(const TorrentState& state, const std::wstring& previousSavePath);
// S_OK and the decoded state, or E_FAIL and `state` untouched.
HRESULT DecodeTorrentState(const std::string& content, TorrentState& state);

std::wstring TorrentStatePath(const lt::sha1_hash& infoHash);

// S_OK when written whole; the failure's HRESULT otherwise, the old file kept.
HRESULT SaveTorrentState(const lt::sha1_hash& infoHash, const TorrentState& state);
// S_OK with exactly what the file says; on any failure `state` is left as it was.
HRESULT LoadTorrentState(const lt::sha1_hash& infoHash, TorrentState& state);
